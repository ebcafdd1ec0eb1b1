// The encode as the host receives it: blocks in the posted reads, each with the 192-byte header the host reads,
// the audio, the video and the picture headers the video stream needs, one interrupt per block, and the end of
// an encode marked as the host expects it.

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <vector>

#include "BoardFixture.h"
#include "MappedBuffer.h"
#include "platform/kernel/DmaSpace.h"

namespace qv::board::testing {
namespace {

using Engine = EncodeEngine;

uint32_t Word(const uint8_t* data, size_t offset) {
  uint32_t word;
  std::memcpy(&word, data + offset, 4);
  return word;
}

struct Block {
  uint32_t flags = 0, videoStatus = 0, audioSize = 0, audioStatus = 0, videoSize = 0, pictureCount = 0;
  TimeCode timeCode;
  std::vector<uint8_t> audio, video;
  std::vector<std::array<uint32_t, 8>> pictures;
  size_t bytes = 0;  // header and body
};

// Reads a block as the host's encode-block accessors do.
Block ParseBlock(const uint8_t* data) {
  Block b;
  b.flags = Word(data, Engine::kOffFlags);
  b.timeCode = {static_cast<uint8_t>(Word(data, 8)), static_cast<uint8_t>(Word(data, 12)),
                static_cast<uint8_t>(Word(data, 16)), static_cast<uint8_t>(Word(data, 20))};
  b.videoStatus = Word(data, Engine::kOffVideoStatus);
  b.audioSize = Word(data, Engine::kOffAudioSize) & 0xFFFF;
  b.audioStatus = Word(data, Engine::kOffAudioStatus);
  b.videoSize = Word(data, Engine::kOffVideoSize);
  b.pictureCount = Word(data, Engine::kOffPictureCount);
  const uint8_t* body = data + Engine::kHeaderBytes;
  b.audio.assign(body, body + b.audioSize);
  b.video.assign(body + b.audioSize, body + b.audioSize + b.videoSize);
  const size_t pictures = Engine::kHeaderBytes + b.audioSize + ((b.videoSize + 3) & ~3u);
  for (uint32_t i = 0; i < b.pictureCount; ++i) {
    std::array<uint32_t, 8> header;
    for (size_t w = 0; w < 8; ++w) header[w] = Word(data, pictures + 32 * i + 4 * w);
    b.pictures.push_back(header);
  }
  b.bytes = pictures + 32 * b.pictureCount;
  return b;
}

uint32_t PictureType(const std::array<uint32_t, 8>& h) { return (h[1] >> 16) & 7; }

// The parameter and control blocks of a real-time NTSC job: video at `bitRate`, GOPs of `n` with `m`, and AC-3
// at 80 kbit/s unless `audio` is off.
std::vector<uint32_t> Parameters(uint32_t bitRate, uint32_t n, uint32_t m, bool pal = false) {
  std::vector<uint32_t> p(256, 0);
  p[88] = 5 << 2;  // AC-3, 80 kbit/s
  p[124] = bitRate & 0xFFFF;
  p[125] = bitRate >> 16;
  p[126] = pal ? 1 : 0;
  p[127] = 1 << 7;
  p[132] = 45 | (pal ? 36 : 30) << 8;
  p[133] = n | m << 8;
  return p;
}
std::vector<uint32_t> Controls(bool audio = true, bool video = true) {
  std::vector<uint32_t> c(48, 0);
  c[1] = (audio ? 0 : 1 << 2) | (video ? 0 : 1 << 3);
  c[17] = 7;
  return c;
}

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
  // One frame period that must write a block; the block as the host reads it, with the interrupt it raised
  // answered as the driver's service routine answers it.
  Block Advance(MappedBuffer& read) {
    EXPECT_EQ(EncodeStep::kBlockWritten, Board().AdvanceEncode());
    BoardHost host = Host();
    uint32_t cause = 0;
    EXPECT_TRUE(host.Handshake(&cause));
    EXPECT_EQ(kHstrHf3, cause & kHstrHostFlags);
    return ParseBlock(read.data());
  }
};

TEST_F(EncodeTest, AStartedEncodeFillsPostedReadsWithBlocksShapedAsTheHostReadsThem) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(6'000'000, 15, 3), Controls()));
  MappedBuffer first(0x10000), second(0x10000);
  Post(first);
  Post(second);
  EXPECT_EQ(EncodeStep::kIdle, Board().AdvanceEncode()) << "nothing before the start";
  Host().HostCommand(kHostStart);
  EXPECT_EQ(Engine::State::kEncoding, Board().EncodeState());

  const Block b = Advance(first);
  // 6 Mbit/s at 30000/1001 frames a second: 25,025 bytes a picture; 80 kbit/s of AC-3: 333 bytes a period.
  EXPECT_EQ(25025u, b.videoSize);
  EXPECT_EQ(333u, b.audioSize);
  EXPECT_EQ(0u, b.flags);
  EXPECT_EQ(1u, b.audioStatus);
  EXPECT_EQ(0u, b.videoStatus);
  ASSERT_EQ(1u, b.pictureCount);
  const auto& h = b.pictures[0];
  EXPECT_EQ(0u, h[0] & 0xFF) << "continuity counter";
  EXPECT_EQ(Engine::kPhdGop, h[1] & 0xFF) << "the first picture begins a GOP";
  EXPECT_EQ(Engine::kPictureI, PictureType(h));
  EXPECT_EQ(3u, (h[1] >> 19) & 3) << "displayed M pictures later";
  EXPECT_EQ(4u, (h[2] >> 16) & 0xF) << "frame-rate code of 29.97";
  EXPECT_EQ(0u, h[3]) << "no stuffing before the first picture";
  EXPECT_EQ(25025u, h[4]);
  EXPECT_EQ(6'000'000u, h[6]);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0x00}), std::vector<uint8_t>(b.video.begin(), b.video.begin() + 4));
  for (size_t i = 4; i < b.video.size(); ++i) ASSERT_NE(0, b.video[i] & 0x80) << "no start code inside, at " << i;
  for (uint8_t byte : b.audio) ASSERT_NE(0, byte & 0x80);
  EXPECT_EQ(0u, first.data()[b.bytes]) << "nothing written beyond the block";

  const Block p = Advance(second);
  ASSERT_EQ(1u, p.pictureCount);
  EXPECT_EQ(1u, p.pictures[0][0] & 0xFF);
  EXPECT_EQ(Engine::kPictureP, PictureType(p.pictures[0]));
  EXPECT_EQ(0u, p.pictures[0][1] & Engine::kPhdGop);
  EXPECT_EQ(334u, p.audioSize) << "the rate's remainder carries on";
  EXPECT_NE(b.video, p.video);

  // With no read held the period's picture waits; the next read gets what waited and the new period's.
  EXPECT_EQ(EncodeStep::kNoRead, Board().AdvanceEncode());
  Post(first);
  const Block both = Advance(first);
  ASSERT_EQ(2u, both.pictureCount);
  EXPECT_EQ(Engine::kPictureB, PictureType(both.pictures[0]));
  EXPECT_EQ(0u, (both.pictures[0][1] >> 19) & 3) << "B pictures are displayed at once";
  EXPECT_EQ(Engine::kPictureB, PictureType(both.pictures[1]));
  EXPECT_EQ(2u * 25025, both.videoSize);
  EXPECT_EQ(333u + 334, both.audioSize);
}

TEST_F(EncodeTest, EachBlockGetsAnInterruptOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 15, 1), Controls()));
  MappedBuffer first(0x10000), second(0x10000);
  Post(first);
  Post(second);
  Host().HostCommand(kHostStart);
  ASSERT_EQ(EncodeStep::kBlockWritten, Board().AdvanceEncode());
  ASSERT_EQ(EncodeStep::kBlockWritten, Board().AdvanceEncode());
  BoardHost host = Host();
  uint32_t cause = 0;
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_EQ(kHstrHf3, cause & kHstrHostFlags);
  EXPECT_TRUE(Board().Line().IsAsserted()) << "the second block asks again after the re-arm";
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_EQ(kHstrHf3, cause & kHstrHostFlags);
  EXPECT_FALSE(Board().Line().IsAsserted());
  EXPECT_EQ(0u, host.Status() & kHstrHostFlags);
  EXPECT_EQ(0u, ParseBlock(first.data()).pictures[0][0]);
  EXPECT_EQ(1u, ParseBlock(second.data()).pictures[0][0]) << "blocks go to the reads in the order they came";
}

TEST_F(EncodeTest, StopEndsWithTheLastPictureTheEndHeaderAndBothEndFlags) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(2'000'000, 4, 1), Controls()));
  MappedBuffer read(0x10000);
  Host().HostCommand(kHostStart);
  std::vector<std::array<uint32_t, 8>> headers;
  for (int i = 0; i < 5; ++i) {
    Post(read);
    const Block b = Advance(read);
    headers.insert(headers.end(), b.pictures.begin(), b.pictures.end());
  }
  Host().HostCommand(kHostStop);
  Post(read);
  const Block last = Advance(read);
  EXPECT_EQ(Engine::kFlagEndOfAudio | Engine::kFlagEndOfVideo, last.flags);
  EXPECT_EQ(2u, last.audioStatus) << "stopped";
  ASSERT_EQ(2u, last.pictureCount);
  headers.insert(headers.end(), last.pictures.begin(), last.pictures.end());
  const auto& lastPicture = last.pictures[0];
  EXPECT_TRUE(lastPicture[1] & Engine::kPhdLastPicture);
  EXPECT_TRUE(lastPicture[1] & Engine::kPhdLastOfGop);
  const auto& end = last.pictures[1];
  EXPECT_EQ(Engine::kPhdEndOfData, end[1] & 0xFF);
  EXPECT_EQ(4u, end[4]);
  EXPECT_EQ((std::vector<uint8_t>{0x00, 0x00, 0x01, 0xB7}), std::vector<uint8_t>(last.video.end() - 4, last.video.end()))
      << "the end header's data is the sequence end code";

  // Counters run on by one a header; GOPs of 4 begin at 0 and 4 and end at 3.
  for (size_t i = 0; i < headers.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(i, headers[i][0] & 0xFF);
    if (i + 1 < headers.size()) {
      EXPECT_EQ(i % 4 == 0, (headers[i][1] & Engine::kPhdGop) != 0);
      EXPECT_EQ(i % 4 == 3 || i + 2 == headers.size(), (headers[i][1] & Engine::kPhdLastOfGop) != 0);
      EXPECT_EQ(i % 4 == 0 ? Engine::kPictureI : Engine::kPictureP, PictureType(headers[i]));
    }
  }
  EXPECT_EQ(Engine::State::kIdle, Board().EncodeState());
  Post(read);
  EXPECT_EQ(EncodeStep::kIdle, Board().AdvanceEncode()) << "a stop gives one end and then nothing";
}

TEST_F(EncodeTest, ASmallReadCarriesAPictureOnIntoLaterBlocks) {
  ASSERT_NO_FATAL_FAILURE(Configure(Parameters(6'000'000, 15, 1), Controls(false, true)));
  Host().HostCommand(kHostStart);
  MappedBuffer read(0x2000);
  // Bytes still owed to pictures whose headers have come: a block with headers first finishes the picture
  // before, then begins its own.
  int64_t owed = 0;
  int blocksWithHeaders = 0;
  for (int i = 0; i < 12; ++i) {
    SCOPED_TRACE(i);
    Post(read);
    const Block b = Advance(read);
    EXPECT_LE(b.bytes, read.size());
    EXPECT_EQ(0u, b.audioSize);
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
  EXPECT_GE(blocksWithHeaders, 3) << "25,025 bytes a picture in blocks of 8 KB";
  EXPECT_LT(blocksWithHeaders, 12);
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

TEST_F(EncodeTest, TheSameSettingsGiveTheSameBlocks) {
  BoardModel other(ManualConfig(), {0, 4, 1});
  const std::vector<uint32_t> parameters = Parameters(3'000'000, 12, 3, true);
  std::vector<std::vector<uint8_t>> blocks[2];
  int index = 0;
  for (BoardModel* board : {&Board(), &other}) {
    BoardHost host(*board);
    if (board == &other) {
      ASSERT_NO_FATAL_FAILURE(LoadFirmware(host));
    }
    ASSERT_EQ(kBoardOk, host.Command('P', parameters).status);
    ASSERT_EQ(kBoardOk, host.Command('C', Controls()).status);
    host.HostCommand(kHostStart);
    for (int i = 0; i < 4; ++i) {
      MappedBuffer read(0x8000);
      ASSERT_EQ(kBoardOk, host.Command('A', read.List()).status);
      ASSERT_EQ(EncodeStep::kBlockWritten, board->AdvanceEncode());
      ASSERT_TRUE(host.Handshake());
      blocks[index].emplace_back(read.data(), read.data() + read.size());
    }
    ++index;
  }
  EXPECT_EQ(blocks[0], blocks[1]);
  const Block pal = ParseBlock(blocks[0][0].data());
  EXPECT_EQ(3u, (pal.pictures[0][2] >> 16) & 0xF) << "frame-rate code of 25";
  EXPECT_EQ(15000u, pal.videoSize) << "3 Mbit/s at 25 frames a second";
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

TEST_F(EncodeTest, AnOfflineJobWithoutVideoDeliversAudioAlone) {
  std::vector<uint32_t> controls = Controls(true, false);
  controls[1] |= 1;   // off-line
  controls[33] = 4;   // LPCM
  std::vector<uint32_t> parameters = Parameters(6'000'000, 15, 1);
  parameters[104] = 0 | 1 << 4;  // 48 kHz, 16 bits
  parameters[105] = 2;           // two channels
  ASSERT_NO_FATAL_FAILURE(Configure(parameters, controls));
  Host().HostCommand(kHostStart);
  MappedBuffer read(0x10000);
  Post(read);
  const Block b = Advance(read);
  EXPECT_EQ(0u, b.videoSize);
  EXPECT_EQ(0u, b.pictureCount);
  EXPECT_EQ(192000u * 1001 / 30000, b.audioSize);
}

}  // namespace
}  // namespace qv::board::testing
