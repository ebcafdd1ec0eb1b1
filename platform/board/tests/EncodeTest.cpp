// The encode as the host receives it: blocks in the posted reads, each with the 192-byte header the host reads,
// the audio, the video and the picture headers the video stream needs, one interrupt per block, and the end of
// an encode marked as the host expects it.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "BoardFixture.h"
#include "EncodeBlocks.h"
#include "MappedBuffer.h"
#include "platform/kernel/DmaSpace.h"
#include "platform/kernel/ErrorLog.h"

namespace qv::board::testing {
namespace {

class EncodeTest : public LoadedBoardTest {
 protected:
  EncodeTest() { kernel::DmaSpace::Instance().TakeFaults(); }

  void Configure(const std::vector<uint32_t>& parameters, const std::vector<uint32_t>& controls) {
    BoardHost host = Host();
    ASSERT_EQ(kBoardOk, host.Command('P', parameters).status);
    ASSERT_EQ(kBoardOk, host.Command('C', controls).status);
  }
  void Post(MappedBuffer& read) {
    BoardHost host = Host();
    ASSERT_EQ(kBoardOk, host.Command('A', read.List()).status);
  }
  // Frame periods until one writes a block; the block as the host reads it, with the interrupt it raised
  // answered as the driver's service routine answers it.
  Block Advance(MappedBuffer& read) {
    EncodeStep step = EncodeStep::kNoRead;
    for (int i = 0; i < 10 && step == EncodeStep::kNoRead; ++i) step = Board().AdvanceEncode();
    EXPECT_EQ(EncodeStep::kBlockWritten, step);
    BoardHost host = Host();
    uint32_t cause = 0;
    EXPECT_TRUE(host.Handshake(&cause));
    EXPECT_EQ(kHstrHf3, cause & kHstrHostFlags);
    return ParseBlock(read.data());
  }
  // The blocks of `periods` frame periods and then of the stop, to the end: all picture headers, the video and
  // the audio as the host would gather them.
  void EncodeToTheEnd(int periods, std::vector<std::array<uint32_t, 8>>* headers, std::vector<uint8_t>* video,
                      std::vector<uint8_t>* audio, uint32_t* lastFlags) {
    MappedBuffer read(0x10000);
    Host().HostCommand(kHostStart);
    bool stopped = false;
    for (int i = 0; i < 400; ++i) {
      if (i == periods) {
        Host().HostCommand(kHostStop);
        stopped = true;
      }
      if (Board().HeldReads() == 0) Post(read);
      if (Board().AdvanceEncode() != EncodeStep::kBlockWritten) continue;
      ASSERT_TRUE(Host().Handshake());
      const Block b = ParseBlock(read.data());
      headers->insert(headers->end(), b.pictures.begin(), b.pictures.end());
      video->insert(video->end(), b.video.begin(), b.video.end());
      audio->insert(audio->end(), b.audio.begin(), b.audio.end());
      *lastFlags = b.flags;
      if (stopped && b.flags != 0) return;
    }
    FAIL() << "no end";
  }
};

TEST_F(EncodeTest, AStartedEncodeFillsPostedReadsWithBlocksShapedAsTheHostReadsThem) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 15, 3), Controls()));
  MappedBuffer read(0x40000);
  EXPECT_EQ(EncodeStep::kIdle, Board().AdvanceEncode()) << "nothing before the start";
  Host().HostCommand(kHostStart);
  EXPECT_EQ(Engine::State::kEncoding, Board().EncodeState());

  // The encoder holds pictures back to reorder them, and a picture's header waits for the next picture: the first
  // blocks carry audio alone, AC-3 syncframes from the first byte.
  std::vector<Block> blocks;
  uint32_t peak = 0;
  while (blocks.empty() || blocks.back().pictureCount == 0) {
    ASSERT_LT(blocks.size(), 8u);
    Post(read);
    blocks.push_back(Advance(read));
    peak = std::max(peak, Word(read.data(), Engine::kOffLeftPeak));
    const Block& b = blocks.back();
    EXPECT_EQ(0u, b.flags);
    EXPECT_EQ(1u, b.audioStatus);
    EXPECT_EQ(0u, b.videoStatus);
    if (b.pictureCount == 0) {
      EXPECT_EQ(0u, b.videoSize);
    }
  }
  // The first period's samples less the coder's delay fill no AC-3 frame yet: the first block with audio.
  const auto withAudio = std::find_if(blocks.begin(), blocks.end(), [](const Block& b) { return !b.audio.empty(); });
  ASSERT_NE(blocks.end(), withAudio);
  ASSERT_GE(withAudio->audio.size(), 2u);
  EXPECT_EQ(0x0B, withAudio->audio[0]);
  EXPECT_EQ(0x77, withAudio->audio[1]);
  EXPECT_GT(peak, 0u) << "peaks of the real audio";

  const Block& b = blocks.back();
  ASSERT_EQ(1u, b.pictureCount) << "the I picture, once the next picture has come";
  const auto& h = b.pictures[0];
  EXPECT_EQ(0u, h[0] & 0xFF) << "continuity counter";
  EXPECT_EQ(Engine::kPhdSequenceHeader | Engine::kPhdGop, h[1] & 0x3F) << "sequence and GOP headers begin it";
  EXPECT_EQ(Engine::kPictureI, PictureType(h));
  EXPECT_EQ(1u, Distance(h)) << "the first picture is shown one period after it is decoded";
  EXPECT_EQ(4u, (h[2] >> 16) & 0xF) << "frame-rate code of 29.97";
  EXPECT_EQ(0u, h[3]) << "no stuffing before the first picture";
  EXPECT_EQ(2'000'000u, h[6]);
  ASSERT_EQ(Engine::kLeadInBytes + h[4], b.videoSize) << "the lead-in, then the whole I picture";
  for (size_t i = 0; i < Engine::kLeadInBytes; ++i) ASSERT_EQ(0, b.video[i]);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB3}),
            std::vector<uint8_t>(b.video.begin() + Engine::kLeadInBytes, b.video.begin() + Engine::kLeadInBytes + 4));
  EXPECT_EQ(Engine::kPictureI, CodedType(b.video, Engine::kLeadInBytes));
  EXPECT_EQ(0u, read.data()[b.bytes]) << "nothing written beyond the block";

  // Then the P picture three periods on and the B pictures before it, shown at once.
  std::vector<std::array<uint32_t, 8>> next;
  while (next.size() < 3) {
    Post(read);
    const Block more = Advance(read);
    next.insert(next.end(), more.pictures.begin(), more.pictures.end());
  }
  EXPECT_EQ(Engine::kPictureP, PictureType(next[0]));
  EXPECT_EQ(3u, Distance(next[0]));
  EXPECT_EQ(Engine::kPictureB, PictureType(next[1]));
  EXPECT_EQ(0u, Distance(next[1]));
  EXPECT_EQ(Engine::kPictureB, PictureType(next[2]));
  for (size_t i = 0; i < 3; ++i) EXPECT_EQ(i + 1, next[i][0] & 0xFF);
}

TEST_F(EncodeTest, EachBlockGetsAnInterruptOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 15, 1), Controls()));
  MappedBuffer first(0x10000), second(0x10000);
  Post(first);
  Post(second);
  Host().HostCommand(kHostStart);
  int written = 0;
  for (int i = 0; i < 10 && written < 2; ++i) written += Board().AdvanceEncode() == EncodeStep::kBlockWritten;
  ASSERT_EQ(2, written);
  BoardHost host = Host();
  uint32_t cause = 0;
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_EQ(kHstrHf3, cause & kHstrHostFlags);
  EXPECT_TRUE(Board().Line().IsAsserted()) << "the second block asks again after the re-arm";
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_EQ(kHstrHf3, cause & kHstrHostFlags);
  EXPECT_FALSE(Board().Line().IsAsserted());
  EXPECT_EQ(0u, host.Status() & kHstrHostFlags);
}

TEST_F(EncodeTest, StopEndsWithTheLastPictureTheEndHeaderAndBothEndFlags) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 4, 1), Controls()));
  std::vector<std::array<uint32_t, 8>> headers;
  std::vector<uint8_t> video, audio;
  uint32_t flags = 0;
  ASSERT_NO_FATAL_FAILURE(EncodeToTheEnd(9, &headers, &video, &audio, &flags));
  EXPECT_EQ(Engine::kFlagEndOfAudio | Engine::kFlagEndOfVideo, flags);
  ASSERT_EQ(10u, headers.size()) << "nine pictures and the end header";
  const auto& lastPicture = headers[8];
  EXPECT_TRUE(lastPicture[1] & Engine::kPhdLastPicture);
  EXPECT_TRUE(lastPicture[1] & Engine::kPhdLastOfGop);
  const auto& end = headers[9];
  EXPECT_EQ(Engine::kPhdEndOfData, end[1] & 0xFF);
  EXPECT_EQ(4u, end[4]);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB7}), std::vector<uint8_t>(video.end() - 4, video.end()))
      << "the end header's data is the sequence end code";

  // Counters run on by one a header; GOPs of 4 begin at 0, 4 and 8 and end at 3 and 7; each header's data is its
  // picture, of the type the header says.
  size_t at = Engine::kLeadInBytes;
  for (size_t i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, headers[i][0] & 0xFF);
    if (i + 1 < headers.size()) {
      EXPECT_EQ(i % 4 == 0, (headers[i][1] & Engine::kPhdGop) != 0);
      EXPECT_EQ(i % 4 == 3 || i == 8, (headers[i][1] & Engine::kPhdLastOfGop) != 0);
      EXPECT_EQ(i % 4 == 0 ? Engine::kPictureI : Engine::kPictureP, PictureType(headers[i]));
      EXPECT_EQ(1u, Distance(headers[i])) << "without B pictures each is shown a period after it is decoded";
      EXPECT_EQ(PictureType(headers[i]), CodedType(video, at));
    }
    at += headers[i][4];
  }
  EXPECT_EQ(video.size(), at);
  EXPECT_EQ(Engine::State::kIdle, Board().EncodeState());
  MappedBuffer read(0x1000);
  Post(read);
  EXPECT_EQ(EncodeStep::kIdle, Board().AdvanceEncode()) << "a stop gives one end and then nothing";
}

TEST_F(EncodeTest, ASmallReadCarriesAPictureOnIntoLaterBlocks) {
  std::vector<uint32_t> parameters = Parameters(6'000'000, 15, 1);
  parameters[132] = 45 | 30 << 8;  // 720x480: pictures larger than the reads
  ASSERT_NO_FATAL_FAILURE(Configure(parameters, Controls(false, true)));
  Host().HostCommand(kHostStart);
  MappedBuffer read(0x2000);
  // Bytes still owed to pictures whose headers have come: a block with headers first finishes the picture
  // before, then begins its own. The first block with video has the lead-in too.
  int64_t owed = Engine::kLeadInBytes;
  int blocksWithHeaders = 0;
  for (int i = 0; i < 24; ++i) {
    SCOPED_TRACE(i);
    Post(read);
    const Block b = Advance(read);
    EXPECT_LE(b.bytes, read.size());
    EXPECT_EQ(0u, b.audioSize);
    if (b.videoSize == 0) continue;
    const int64_t before = std::min<int64_t>(owed, b.videoSize);
    owed -= before;
    if (b.pictureCount == 0) {
      EXPECT_EQ(before, b.videoSize) << "a block without headers only continues a picture";
      continue;
    }
    ++blocksWithHeaders;
    EXPECT_EQ(0, owed) << "the picture before ends in this block";
    EXPECT_LT(before, b.videoSize) << "and the new one begins in it";
    for (const auto& h : b.pictures) owed += h[4];
    owed -= b.videoSize - before;
    EXPECT_GE(owed, 0);
  }
  EXPECT_GE(blocksWithHeaders, 2) << "25,025 bytes a picture in blocks of 8 KB";
  EXPECT_LT(blocksWithHeaders, 24);
}

TEST_F(EncodeTest, StandbyDeliversHeadersAloneAndAStopFromStandbyEndsAtOnce) {
  BoardHost host = Host();
  ASSERT_EQ(kBoardOk, host.Command('b').status);
  MappedBuffer read(0x1000);
  Post(read);
  const Block standby = Advance(read);
  EXPECT_EQ(Engine::kHeaderBytes, standby.bytes);
  EXPECT_EQ(0u, standby.flags);
  EXPECT_EQ(0u, standby.audioStatus);
  EXPECT_EQ(0u, standby.videoSize);
  EXPECT_EQ(0u, standby.pictureCount);

  host.HostCommand(kHostStop);
  Post(read);
  const Block end = Advance(read);
  EXPECT_EQ(Engine::kHeaderBytes, end.bytes);
  EXPECT_EQ(Engine::kFlagEndOfAudio | Engine::kFlagEndOfVideo, end.flags);
  EXPECT_EQ(Engine::State::kIdle, Board().EncodeState());
}

TEST_F(EncodeTest, AbortEndsAtOnceAndForgetsTheReads) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 15, 1), Controls()));
  MappedBuffer read(0x10000);
  Post(read);
  Host().HostCommand(kHostStart);
  Host().HostCommand(kHostAbort);
  EXPECT_EQ(0u, Board().HeldReads());
  EXPECT_EQ(EncodeStep::kIdle, Board().AdvanceEncode());
  EXPECT_EQ(0u, Word(read.data(), 0) | Word(read.data(), Engine::kOffVideoSize));
  EXPECT_FALSE(Host().Status() & kHstrHf3);
}

TEST_F(EncodeTest, ABlockThatCannotBeWrittenIsAFailure) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 15, 1), Controls()));
  BoardHost host = Host();
  host.HostCommand(kHostStart);

  MappedBuffer tiny(100);
  Post(tiny);
  EXPECT_EQ(EncodeStep::kFailed, Board().AdvanceEncode());
  uint32_t cause = 0;
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_EQ(kHstrHf5, cause & kHstrHostFlags);
  EXPECT_EQ((std::vector<uint32_t>{kBoardErrReadTooSmall}), host.Command('E').data);

  // A read whose mapping the driver has released (as a cancel does) is written nowhere.
  MappedBuffer released(0x10000);
  Post(released);
  released.Release();
  EXPECT_EQ(EncodeStep::kFailed, Board().AdvanceEncode());
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_EQ(kHstrHf5, cause & kHstrHostFlags);
  EXPECT_EQ((std::vector<uint32_t>{kBoardErrDmaFault}), host.Command('E').data);
  EXPECT_EQ(1u, kernel::DmaSpace::Instance().TakeFaults().size());
  EXPECT_EQ(0u, Word(released.data(), Engine::kOffVideoSize));
}

// An entry point's picture is an I picture that begins a GOP and says so in its header; the GOPs of N go on
// from the start.
TEST_F(EncodeTest, EntryPointsBecomeIPicturesAtTheirTimeCodes) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 8, 1), Controls(false, true)));
  MappedBuffer entries(4 + 8);
  const uint32_t words[] = {1, 0 | 0 << 16, 0 | 5 << 16};  // 00:00:00:05
  std::memcpy(entries.data(), words, sizeof words);
  ASSERT_EQ(kBoardOk, Host().Command('N', entries.List()).status);
  std::vector<std::array<uint32_t, 8>> headers;
  std::vector<uint8_t> video, audio;
  uint32_t flags = 0;
  ASSERT_NO_FATAL_FAILURE(EncodeToTheEnd(12, &headers, &video, &audio, &flags));
  ASSERT_EQ(13u, headers.size());
  for (size_t i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    const bool intra = i == 0 || i == 5 || i == 8;
    EXPECT_EQ(intra ? Engine::kPictureI : Engine::kPictureP, PictureType(headers[i]));
    EXPECT_EQ(intra, (headers[i][1] & Engine::kPhdGop) != 0);
    EXPECT_EQ(i == 5, (headers[i][1] & Engine::kPhdEntryPoint) != 0);
    EXPECT_EQ(i == 4 || i == 7 || i == 11, (headers[i][1] & Engine::kPhdLastOfGop) != 0);
    EXPECT_EQ(i, headers[i][5] >> 24) << "the picture's time code counts its frames";
  }
}

// Settings that shape the stream are honoured or refused: a start with one the encoder cannot honour fails the
// DSP (HF5) and 'E' says which kind, as for a start without firmware.
TEST_F(EncodeTest, AStartWithSettingsTheEncoderCannotHonourIsRefusedWithAnErrorWord) {
  struct Case {
    const char* name;
    size_t word;
    uint32_t value;
    uint32_t controlWord33;
    uint32_t error;
  } const cases[] = {
      {"video above 15 Mbit/s", 125, 16'000'000 >> 16, 0, kBoardErrVideoSetting},
      {"reference distance 4", 133, 15 | 4 << 8, 0, kBoardErrVideoSetting},
      {"a picture 46 macroblocks wide", 132, 46 | 30 << 8, 0, kBoardErrVideoSetting},
      {"aspect ratio code 5", 128, 5, 0, kBoardErrVideoSetting},
      {"MPEG-1 video", 129, 1 << 14, 0, kBoardErrVideoSetting},
      {"AC-3 1+1", 89, 0, 0, kBoardErrAudioSetting},
      {"AC-3 sample-rate code 3", 88, 10 << 2 | 3, 0, kBoardErrAudioSetting},
      {"AC-3 with LFE", 90, 1 << 4, 0, kBoardErrAudioSetting},
      {"MPEG-1 audio free format", 88, 0, 1, kBoardErrAudioSetting},
      {"8-bit LPCM", 104, 0, 4, kBoardErrAudioSetting},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint32_t> parameters = Parameters(2'000'000, 15, 3);
    parameters[c.word] = c.value;
    std::vector<uint32_t> controls = Controls();
    controls[33] = c.controlWord33;
    ASSERT_NO_FATAL_FAILURE(Configure(parameters, controls));
    BoardHost host = Host();
    host.HostCommand(kHostStart);
    uint32_t cause = 0;
    ASSERT_TRUE(host.Handshake(&cause));
    EXPECT_EQ(kHstrHf5, cause & kHstrHostFlags);
    EXPECT_EQ((std::vector<uint32_t>{c.error}), host.Command('E').data);
    EXPECT_EQ(Engine::State::kIdle, Board().EncodeState());
  }
}

// The input's 48 kHz is resampled for a coder set to 44.1 or 32 kHz: Layer II frames say so in their headers.
TEST_F(EncodeTest, AudioAtAnotherRateIsResampled) {
  for (const uint32_t code : {1u, 2u}) {
    SCOPED_TRACE(code);
    std::vector<uint32_t> parameters = Parameters(2'000'000, 15, 1);
    parameters[88] = 10 << 2 | code;  // MPEG-1 audio, 192 kbit/s
    parameters[89] = 2;               // stereo
    std::vector<uint32_t> controls = Controls(true, false);
    controls[33] = 1;
    ASSERT_NO_FATAL_FAILURE(Configure(parameters, controls));
    std::vector<std::array<uint32_t, 8>> headers;
    std::vector<uint8_t> video, audio;
    uint32_t flags = 0;
    ASSERT_NO_FATAL_FAILURE(EncodeToTheEnd(60, &headers, &video, &audio, &flags));
    ASSERT_GE(audio.size(), 4u);
    EXPECT_EQ(0xFF, audio[0]);
    EXPECT_EQ(code == 1 ? 0u : 2u, (audio[2] >> 2) & 3u) << "the header's sampling frequency";
    // Two seconds of 44.1 or 32 kHz in 1152-sample frames at 192 kbit/s.
    const double frames = 2.0 * 1001 / 1000 * (code == 1 ? 44100 : 32000) / 1152;
    const double frameBytes = 1152.0 * 192000 / 8 / (code == 1 ? 44100 : 32000);
    EXPECT_NEAR(frames * frameBytes, static_cast<double>(audio.size()), 2 * frameBytes);
  }
}

// libavcodec's own messages (a constant rate whose VBV delay does not fit the picture header) go into the board's
// log, the kernel layer's log file, and not to the standard error of the program that drives the board.
TEST_F(EncodeTest, TheCodersMessagesGoIntoTheBoardsLog) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(1'000'000, 15, 1), Controls()));
  std::vector<std::array<uint32_t, 8>> headers;
  std::vector<uint8_t> video, audio;
  uint32_t flags = 0;
  ::testing::internal::CaptureStderr();
  EncodeToTheEnd(10, &headers, &video, &audio, &flags);
  const std::string stderrText = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(std::string::npos, stderrText.find("vbv_delay")) << stderrText;
  std::ifstream log(kernel::ErrorLog::FilePath());
  const std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
  EXPECT_NE(std::string::npos, text.find("board coder: ")) << text;
  EXPECT_NE(std::string::npos, text.find("vbv_delay")) << text;
}

// Scene-change detection is a hint: with closed GOPs, which libavcodec cannot combine with it, it is left out and
// the encode starts.
TEST_F(EncodeTest, SceneDetectionWithClosedGopsIsLeftOut) {
  std::vector<uint32_t> parameters = Parameters(2'000'000, 15, 3);
  parameters[123] = 1;       // isAutoEntryPoint
  parameters[129] = 1 << 2;  // isClosedGOP
  ASSERT_NO_FATAL_FAILURE(Configure(parameters, Controls(false, true)));
  Host().HostCommand(kHostStart);
  ASSERT_EQ(Engine::State::kEncoding, Board().EncodeState());
  EXPECT_TRUE(Board().Plan().picture.closedGop);
  EXPECT_FALSE(Board().Plan().picture.sceneChangeDetect);
  Host().HostCommand(kHostAbort);
  parameters[129] = 0;
  ASSERT_NO_FATAL_FAILURE(Configure(parameters, Controls(false, true)));
  Host().HostCommand(kHostStart);
  EXPECT_TRUE(Board().Plan().picture.sceneChangeDetect) << "honoured with open GOPs";
  Host().HostCommand(kHostAbort);
}

// Words left 0 take the board's defaults: 720x480 at 4 Mbit/s in GOPs of 15 with B pictures.
TEST_F(EncodeTest, WordsLeftZeroTakeTheBoardsDefaults) {
  std::vector<uint32_t> parameters(256, 0);
  ASSERT_NO_FATAL_FAILURE(Configure(parameters, Controls(false, true)));
  Host().HostCommand(kHostStart);
  ASSERT_EQ(Engine::State::kEncoding, Board().EncodeState());
  const CodingPlan plan = Board().Plan();
  EXPECT_EQ(720u, plan.picture.width);
  EXPECT_EQ(480u, plan.picture.height);
  EXPECT_EQ(kDefaultVideoBitRate, plan.picture.bitRate);
  EXPECT_EQ(15u, plan.picture.gopN);
  EXPECT_EQ(3u, plan.picture.gopM);
  EXPECT_EQ(2u, plan.picture.aspectCode);
  Host().HostCommand(kHostAbort);
}

// Off-line, the host's raw frames are the pictures: a frame of another size is refused, the audio frames are
// coded as they come, and the blocks go out as the coder makes them.
TEST_F(EncodeTest, AnOfflineEncodeCodesTheFramesAndAudioTheHostSends) {
  std::vector<uint32_t> parameters = Parameters(2'000'000, 6, 1);
  parameters[88] = 9 << 2;  // MPEG-1 audio at 160 kbit/s
  parameters[89] = 2;       // stereo
  std::vector<uint32_t> controls = Controls();
  controls[1] |= 1;   // off-line
  controls[33] = 1;   // MPEG-1 audio
  ASSERT_NO_FATAL_FAILURE(Configure(parameters, controls));
  Host().HostCommand(kHostStart);
  ASSERT_EQ(Engine::State::kEncoding, Board().EncodeState());

  BoardHost host = Host();
  MappedBuffer wrong(176 * 128 * 2);
  EXPECT_EQ(kBoardErrLength, host.Command('V', wrong.List()).status) << "a frame where a field is due";
  MappedBuffer frame(176 * 128);
  for (size_t i = 0; i < frame.size(); ++i) frame.data()[i] = i % 2 ? 90 + i % 64 : 128;
  MappedBuffer sound(1152 * 4);
  for (size_t i = 0; i < sound.size(); ++i) sound.data()[i] = static_cast<uint8_t>(i * 7);
  for (int i = 0; i < 8; ++i) {
    ASSERT_EQ(kBoardOk, host.Command('V', frame.List()).status) << "the first field";
    ASSERT_EQ(kBoardOk, host.Command('V', frame.List()).status) << "the second";
    ASSERT_EQ(kBoardOk, host.Command('a', sound.List()).status);
  }
  host.HostCommand(kHostStop);
  std::vector<std::array<uint32_t, 8>> headers;
  std::vector<uint8_t> audio;
  MappedBuffer read(0x10000);
  for (int i = 0; i < 20; ++i) {
    Post(read);
    const Block b = Advance(read);
    headers.insert(headers.end(), b.pictures.begin(), b.pictures.end());
    audio.insert(audio.end(), b.audio.begin(), b.audio.end());
    if (b.flags) break;
  }
  ASSERT_EQ(9u, headers.size()) << "eight pictures and the end header";
  EXPECT_EQ(Engine::kPictureI, PictureType(headers[6]));
  EXPECT_EQ(8u * 480, audio.size()) << "eight Layer II frames of 480 bytes at 160 kbit/s";
  EXPECT_EQ(0xFF, audio[0]);
  EXPECT_EQ(0xF0, audio[1] & 0xF0);
}

}  // namespace
}  // namespace qv::board::testing
