// The elementary-stream format thread: a job fed with board blocks cut from an ffmpeg-made .m2v writes the same
// bytes to a file or through the callback; the end steps on prepared files (sequence end code cut, WAV header
// patch) and the format refusal of the callback procedure.

#include "manager/jobs/ESFormatThread.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "manager/CBoardObject.h"
#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"
#include "manager/jobs/tests/FormatThreadFixture.h"
#include "platform/sys/File.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/WinPath.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/SqvDMAInfo.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/BoardStream.h"
#include "tests/support/ByteOrder.h"
#include "tests/support/Files.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qv::test::Collect;
using qv::test::g_sink;
using qv::test::Ffmpeg;
using qv::test::Le32;
using qv::test::ReadFileBytes;

// Runs one job per case against an in-process FIFO instead of a board. MakeJob builds the job,
// Fixture supplies the video and RunJob feeds both streams in blocks until the stream thread ends;
// the tests then compare files or the callback sink byte for byte with what was fed.
class ESFormatThreadTest : public qv::test::FormatThreadFixture {
 protected:
  // Output 0 takes the audio and output 1 the video. Type 1 passes a callback, type 2 a file or
  // pipe name and type 3 an SqvOutTarget with a start position. The callers declare the buffers
  // behind out0 and out1 before the job, so they outlive it.
  std::unique_ptr<CEncObject> MakeJob(uint16_t format, uint16_t type, void* out0, void* out1,
                                      uint32_t deleteSequenceEnd = 0) {
    SqvEncConditionRT cond{};
    cond.fuwOutFormat = format;
    cond.fuwOutType = type;
    cond.pOut[0] = out0;
    cond.pOut[1] = out1;
    cond.encParam.isDeleteSequenceEnd = deleteSequenceEnd;
    cond.encParam.videoParam.fuwType = 0;
    cond.encParam.videoParam.udwBitRate = 6'000'000;
    cond.encParam.pcmParam.fuwQuantization = 1;
    cond.encParam.pcmParam.fuwChannelConfig = 2;
    cond.encParam.ac3Param.fuwBitRate = 14;
    cond.encParam.mp2Param.fuwBitRate = 10;
    return NewJob(cond);
  }

  /// An .m2v as the board delivers it: ending with the sequence end code, which ffmpeg's raw output may lack.
  Bytes Fixture() {
    const std::string path = Path("fixture.m2v");
    // 24 pictures in GOPs of 12 give two GOPs, about 0.8 s. A failed ffmpeg run gives an empty
    // vector, which the tests must reject before they use the stream.
    if (!Ffmpeg("-f lavfi -i testsrc=size=352x240:rate=30000/1001 -frames:v 24 -c:v mpeg2video -g 12 -bf 2 -b:v 2M "
                "-f mpeg2video " + path))
      return {};
    return qv::test::WithSequenceEnd(ReadFileBytes(path));
  }

  /// Plays the board and the receive thread: blocks carrying the audio and the 256-byte lead-in and the video, the
  /// last one marked as the end of both media, while the stream thread of `job` runs `proc`.
  int32_t RunJob(CEncObject* job, const Bytes& audio, const Bytes& video, EncThreadProc proc,
                 const std::function<void()>& afterStart = {}) {
    // The FIFO lives on this stack frame, so the job may see it only between Publish and Withdraw,
    // and the stream thread has to be finished before this function returns.
    CEncodeFIFO fifo;
    // A block carries at most 2000 audio and 7000 video bytes, which leaves 7384 of the 16384
    // bytes for the info header and whatever offset VideoOffset puts before the video. Larger
    // per-block constants must still fit.
    EXPECT_EQ(0, fifo.Open(4, 64, kBlockSize, nullptr, nullptr));
    // No board transfer is under way that could be cancelled, so the hook just reports success.
    fifo.SetIoCancel([] { return 0; });
    CEncStatus* status = job->Status();
    // The FIFO is published before the thread starts, so the thread finds it from its first look
    // on.
    status->Fifo().pEncodeFIFO.Publish(&fifo);
    status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_STANDBY);  // as the receive thread does while it runs
    int32_t rc = StartThread(STREAM_TH_SLOT, job, std::move(proc));
    EXPECT_EQ(0, rc);
    // The hook runs after the thread has started and before the first block is fed; the pipe test
    // starts its reader here. It does not run when the start failed.
    if (rc == 0 && afterStart) afterStart();
    if (rc == 0) {
      // The lead-in counts as video in the block headers, yet the tests expect the output to equal
      // `video` alone, so the job has to drop these 256 bytes.
      Bytes stream(kVideoLeadIn, 0x5A);
      stream.insert(stream.end(), video.begin(), video.end());
      size_t at = 0, audioAt = 0;
      bool started = false;
      // The streams advance independently and the shorter one contributes zero bytes once used up.
      // Half a second of 16-bit stereo LPCM at 48 kHz is 96000 bytes, so its audio alone takes 48
      // blocks.
      while (at < stream.size() || audioAt < audio.size()) {
        CEncodeBlock* block = qv::test::TakeFreeBlock(fifo);
        // Null means the readers kept every block until the time limit. Leaving the loop rather
        // than the function still sets the end type, waits for the thread and withdraws the FIFO.
        if (!block) {
          ADD_FAILURE() << "no block came back from the readers";
          break;
        }
        const size_t n = std::min<size_t>(kVideoPerBlock, stream.size() - at);
        const size_t a = std::min<size_t>(kAudioPerBlock, audio.size() - audioAt);
        uint32_t size = 0;
        uint8_t* dma = nullptr;
        EXPECT_EQ(0, block->GetDMAArea(&size, &dma));
        SqvDMAInfo info{};
        info.udwAudioSize = static_cast<uint32_t>(a);
        info.udwVideoSize = static_cast<uint32_t>(n);
        // Both end flags go into one block, the one that empties whichever stream is longer, so
        // neither medium is declared finished while the other still has bytes to come.
        if (at + n == stream.size() && audioAt + a == audio.size())
          info.udwFlags = SqvDMAInfo::kEndOfAudio | SqvDMAInfo::kEndOfVideo;
        std::memcpy(dma, &info, sizeof info);
        // An empty audio vector may have a null data pointer, which memcpy must not be given even
        // for zero bytes. The video needs no such test, as the lead-in keeps `stream` from being
        // empty.
        if (a) std::memcpy(dma + SqvDMAInfo::kSize, audio.data() + audioAt, a);
        // VideoOffset is asked of `info`, so the sizes have to be filled in before this line.
        std::memcpy(dma + info.VideoOffset(), stream.data() + at, n);
        // The start block and start flag are set once, before the first block is added and can
        // reach a reader.
        if (!started) {
          fifo.SetStartDMA(block);
          fifo.SetStartFlag(1);
          started = true;
        }
        EXPECT_EQ(0, fifo.AddBlock(block));
        at += n;
        audioAt += a;
      }
      // The end type follows the last block, and the wait follows the end type. Only after that
      // wait may the FIFO be withdrawn and destroyed.
      fifo.SetEndType(EFIFO_AUDIO | EFIFO_VIDEO);
      rc = WaitThreadEnd(STREAM_TH_SLOT, job);
      EXPECT_EQ(0, rc);
    }
    status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_END);
    (void)status->Fifo().pEncodeFIFO.Withdraw();
    // The caller gets the job's own error code; failures to start or to end the thread are
    // reported by the expectations above.
    return status->ErrorCode();
  }

  /// ffmpeg decodes the file without a word.
  bool DecodesCleanly(const std::string& file) {
    int status = -1;
    // The exit status alone is not enough, because ffmpeg can report damaged data and still exit
    // with 0. At this log level it prints only errors, and 2>&1 brings them into the report, which
    // must therefore be empty.
    const std::string report =
        qv::test::ShellOutput("ffmpeg -nostdin -v error -i " + file + " -f null - 2>&1", &status);
    return status == 0 && report.empty();
  }

  static constexpr size_t kVideoLeadIn = 256;
  // Audio frames straddle blocks on purpose of this size: at 192 kbit/s and 48 kHz an AC-3 frame
  // has 768 bytes and an MPEG-1 layer II frame 576, and neither divides 2000.
  static constexpr size_t kAudioPerBlock = 2000;
};

TEST_F(ESFormatThreadTest, VideoJobWritesTheBoardStream) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const Bytes video = Fixture();
  ASSERT_FALSE(video.empty());
  ASSERT_GE(video.size(), 4u);
  // The second case expects exactly four bytes fewer, which holds only if the input really ends
  // with this code. The size check before it keeps end() - 4 inside the vector.
  ASSERT_TRUE(std::equal(video.end() - 4, video.end(), Bytes{0x00, 0x00, 0x01, 0xB7}.begin()));

  struct Case {
    const char* name;
    uint16_t type;
    uint32_t deleteSequenceEnd;
    size_t expectedSize;  // the callback keeps the end code whatever the flag says
  };
  const Case cases[] = {
      {"file keeps the end code", 2, 0, video.size()},
      {"file loses the end code", 2, 1, video.size() - 4},
      {"callback keeps the end code", 1, 1, video.size()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = Path("out.m2v");
    // A file left by the previous case must not pass for the output of this one.
    std::remove(out.c_str());
    auto job = c.type == 2 ? MakeJob(kQvOutVideoES, 2, out.data(), out.data(), c.deleteSequenceEnd)
                           : MakeJob(kQvOutVideoES, 1, reinterpret_cast<void*>(&Collect),
                                     reinterpret_cast<void*>(&Collect), c.deleteSequenceEnd);
    ASSERT_TRUE(job);
    // Type 2 jobs run the file procedure and type 1 jobs the callback procedure, so the two must
    // agree on every byte except a deleted end code.
    EXPECT_EQ(0, RunJob(job.get(), {}, video, c.type == 2 ? EncThreadProc(ESFormatThread)
                                                      : EncThreadProc(MultiplexStreamThread)));
    Bytes got;
    if (c.type == 2) {
      got = ReadFileBytes(out);
    } else {
      std::lock_guard<std::mutex> hold(g_sink.lock);
      // The sink is emptied only in SetUp. It holds this case's bytes alone because a single case
      // uses the callback; a second one would have to clear it first.
      got = g_sink.data;
      EXPECT_EQ(kQvOutVideoES, g_sink.type);
    }
    // This must stop the case on a mismatch: the comparison below walks all of `got` and relies on
    // `video` being at least as long.
    ASSERT_EQ(c.expectedSize, got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), video.begin()));
    const SqvStatus st = job->Status()->ReadStatus();
    // Index 1 counts the video output and index 0 the audio output. The count is the size after
    // the cut, so the second case expects video.size() - 4 here too.
    const uint32_t high = st.udwByteOfDataHigh[1], low = st.udwByteOfData[1];
    EXPECT_EQ(0u, high);
    EXPECT_EQ(c.expectedSize, low);
    if (c.type == 2) {
      EXPECT_TRUE(DecodesCleanly(out));
    }
  }
}

TEST_F(ESFormatThreadTest, NamedPipeGetsTheWholeStream) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const Bytes video = Fixture();
  ASSERT_FALSE(video.empty());
  std::string pipe = "\\\\.\\pipe\\esvideo";
  ASSERT_TRUE(qv::sys::CreateNamedPipeFifo(pipe.c_str()));
  // The reader is there before the job opens its output, as an application's pipe server is.
  const int fd = ::open(qv::sys::ToNativePath(pipe).c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(fd, 0);
  // O_NONBLOCK let the open return although no writer was there yet. It is cleared so that reads
  // wait for data instead of failing whenever the pipe is momentarily empty.
  ASSERT_EQ(0, ::fcntl(fd, F_SETFL, 0));
  Bytes got;
  std::thread reader;
  // The job asks for the end code to be deleted, so the full comparison at the end shows that the
  // request has no effect on a pipe.
  auto job = MakeJob(kQvOutVideoES, 2, pipe.data(), pipe.data(), 1);
  ASSERT_TRUE(job);
  EXPECT_EQ(0, RunJob(job.get(), {}, video, ESFormatThread, [&] {
    // A read from a pipe that nobody has open for writing returns 0 and would end the loop at
    // once, so the reader starts from the hook, after the job's thread, and not earlier.
    reader = std::thread([&] {
      uint8_t buffer[4096];
      // The loop ends with 0 once the last writer has closed the pipe, or with -1 on an error.
      for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) got.insert(got.end(), buffer, buffer + n);
    });
  }));
  // The reader does not exist if the job's thread never started. The join has to come before the
  // descriptor is closed and before `got` is read, as the vector has no lock.
  if (reader.joinable()) reader.join();
  ::close(fd);
  EXPECT_TRUE(got == video) << got.size() << " of " << video.size();  // a pipe keeps the end code
}

TEST_F(ESFormatThreadTest, AudioAndVideoJobsWriteEachStreamToItsFile) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const Bytes video = Fixture();
  ASSERT_FALSE(video.empty());
  const std::string sine = "-f lavfi -i sine=frequency=440:sample_rate=48000 -t 0.5 ";
  ASSERT_TRUE(Ffmpeg(sine + "-c:a ac3 -b:a 192k -f ac3 " + Path("in.ac3")));
  ASSERT_TRUE(Ffmpeg(sine + "-c:a mp2 -b:a 192k -f mp2 " + Path("in.mpa")));
  ASSERT_TRUE(Ffmpeg(sine + "-ac 2 -f s16be " + Path("in.pcm")));
  const Bytes pcm = ReadFileBytes(Path("in.pcm"));
  // The board delivers LPCM with the high byte first while WAV stores the low byte first, so the
  // expected samples are the input with each pair of bytes exchanged.
  Bytes littleEndian = pcm;
  for (size_t i = 0; i + 1 < littleEndian.size(); i += 2) std::swap(littleEndian[i], littleEndian[i + 1]);

  struct Case {
    const char* name;
    uint16_t format;
    const char* input;  // the board's audio
    const char* output;
    size_t headerSize;  // bytes before the audio in the output
  };
  const Case cases[] = {
      {"AC-3", kQvOutVideoES | kQvOutAC3, "in.ac3", "out.ac3", 0},
      {"MPEG-1 audio", kQvOutVideoES | kQvOutMPEG1Audio, "in.mpa", "out.mpa", 0},
      {"LPCM as WAV; the AC-3 bit is ignored", kQvOutVideoES | kQvOutLPCM | kQvOutAC3, "in.pcm", "out.wav", 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string audioOut = Path(c.output), videoOut = Path("out.m2v");
    std::remove(audioOut.c_str());
    std::remove(videoOut.c_str());
    auto job = MakeJob(c.format, 2, audioOut.data(), videoOut.data());
    ASSERT_TRUE(job);
    const Bytes audio = ReadFileBytes(Path(c.input));
    ASSERT_FALSE(audio.empty());
    // The receive thread counts the board's frames; the job's end reports those counts.
    EXPECT_EQ(0, job->Status()->SetVideoFrames(24, 0));
    EXPECT_EQ(0, job->Status()->SetAudioFrames(24000, 0));
    EXPECT_EQ(0, RunJob(job.get(), audio, video, ESFormatThread));
    const Bytes gotVideo = ReadFileBytes(videoOut);
    EXPECT_TRUE(gotVideo == video);
    const Bytes gotAudio = ReadFileBytes(audioOut);
    // Stops the case on a wrong size, since the comparison below steps over headerSize bytes and
    // then reads a full input's length.
    ASSERT_EQ(audio.size() + c.headerSize, gotAudio.size());
    // Only the WAV case has a header, so a non-zero headerSize also selects the byte-swapped
    // samples.
    const Bytes& expected = c.headerSize ? littleEndian : audio;
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), gotAudio.begin() + static_cast<long>(c.headerSize)));
    EXPECT_TRUE(DecodesCleanly(audioOut));
    const SqvStatus st = job->Status()->ReadStatus();
    const uint32_t audioBytes = st.udwByteOfData[0], videoBytes = st.udwByteOfData[1];
    EXPECT_EQ(gotVideo.size(), videoBytes);
    EXPECT_EQ(audio.size() + c.headerSize, audioBytes);
    const uint32_t frames = st.udwNumVideoFrame, samples = st.udwNumAudioSample;
    EXPECT_EQ(24u, frames);
    EXPECT_EQ(24000u, samples);
    if (c.headerSize) {
      // The RIFF size leaves out its own first 8 bytes and the data size the whole 44-byte header:
      // 96000 sample bytes make a file of 96044, with 96036 at offset 4 and 96000 at offset 40.
      EXPECT_EQ(gotAudio.size() - 8, Le32(gotAudio, 4));
      EXPECT_EQ(gotAudio.size() - 44, Le32(gotAudio, 40));
    }
  }
}

// Calls the end step directly on prepared files, without a thread or a FIFO, so each tail can be
// set to the byte.
TEST_F(ESFormatThreadTest, CutSequenceEndLooksOnlyAtTheJobsTail) {
  const Bytes body = {0x00, 0x00, 0x01, 0xB3, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  const Bytes sec = {0x00, 0x00, 0x01, 0xB7};
  auto with = [&](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  struct Case {
    const char* name;
    Bytes file;
    uint32_t deleteSequenceEnd;
    uint64_t start;  // type 3 when not 0
    size_t keep;     // bytes left
    const char* warning;
  };
  // The search needs seven bytes of the job's own, room for the code and three stray bytes. In the
  // "fewer than seven" case the file has 17 bytes and the job starts at 11, which leaves six, so
  // the file stays as it was. Stray bytes behind a found code go even when the code itself is
  // kept.
  const Case cases[] = {
      {"end code kept", with({body, sec}), 0, 0, body.size() + 4, nullptr},
      {"end code deleted", with({body, sec}), 1, 0, body.size(), nullptr},
      {"garbage after the code goes", with({body, sec, {0xEE, 0xEF, 0xF0}}), 0, 0, body.size() + 4, nullptr},
      {"garbage and code go", with({body, sec, {0xEE, 0xEF}}), 1, 0, body.size(), nullptr},
      {"no code: unchanged", with({body, {0, 0, 1}}), 1, 0, body.size() + 3, "Not Found SEC"},
      {"too short: unchanged", sec, 1, 0, 4, "Cannot Read File!"},
      {"fewer than seven bytes of the job's own: unchanged", with({body, sec, {1, 2, 3}}), 1, body.size() + 1,
       body.size() + 7, "Cannot Read File!"},
      {"type 3 job's own code", with({body, sec}), 1, 4, body.size(), nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Two cases expect the same warning, so text left from an earlier one would satisfy the
    // search.
    ClearLog();
    std::string name = Path("cut.m2v");
    ASSERT_TRUE(qv::test::WriteFileBytes(name, c.file));
    SqvOutTarget target{};
    std::snprintf(target.szFileName, sizeof target.szFileName, "%s", name.c_str());
    target.udwStartPosLow = static_cast<uint32_t>(c.start);
    auto job = c.start ? MakeJob(kQvOutVideoES, 3, &target, &target, c.deleteSequenceEnd)
                       : MakeJob(kQvOutVideoES, 2, name.data(), name.data(), c.deleteSequenceEnd);
    ASSERT_TRUE(job);
    // A tail that cannot be read or holds no code is no error: the call still returns 0 and only
    // the log tells.
    EXPECT_EQ(0, CutSequenceEnd(job->Param(), job->Status())) << Log();
    const Bytes got = ReadFileBytes(name);
    ASSERT_EQ(c.keep, got.size());
    EXPECT_TRUE(std::equal(got.begin(), got.end(), c.file.begin()));
    if (c.warning) {
      EXPECT_NE(std::string::npos, Log().find(c.warning)) << Log();
    } else {
      const SqvStatus st = job->Status()->ReadStatus();
      const uint32_t low = st.udwByteOfData[1];
      // The count covers the job's own bytes, not the whole file: the type 3 case keeps 10 bytes,
      // starts at 4 and reports 6.
      EXPECT_EQ(c.keep - c.start, low);
    }
  }
}

TEST_F(ESFormatThreadTest, WAVHeaderGetsTheFileSizes) {
  // Both size fields, at offsets 4 and 40, start as zero, so any value found there later was
  // written by the patch.
  auto header = [] {
    Bytes h(44, 0);
    std::memcpy(h.data(), "RIFF", 4);
    std::memcpy(h.data() + 8, "WAVEfmt ", 8);
    std::memcpy(h.data() + 36, "data", 4);
    return h;
  };
  struct Case {
    const char* name;
    Bytes file;
    uint64_t truncateTo;  // grown sparse to this size when not 0
    int32_t status;
    uint32_t riff, data;  // 0: the header is left as it was
  };
  Bytes notWav = header();
  notWav[0] = 'X';
  // Sizes above 0x7FFFFFFC are clamped: the call returns an error, yet the header is still patched
  // with the clamped sizes. For 1044 bytes the fields become 1044 - 8 = 1036 and 1044 - 44 = 1000.
  const Case cases[] = {
      {"header and 1000 bytes", header(), 1044, 0, 1036, 1000},
      {"header only", header(), 0, 0, 36, 0},
      {"not a WAV header: unchanged", notWav, 100, 0, 0, 0},
      {"over 0x7FFFFFFC bytes", header(), 0x80000010ull, kErrWAVOverSize, 0x7FFFFFFC - 8, 0x7FFFFFFC - 44},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = Path("out.wav");
    ASSERT_TRUE(qv::test::WriteFileBytes(name, c.file));
    if (c.truncateTo) {
      ASSERT_EQ(0, ::truncate(name.c_str(), static_cast<off_t>(c.truncateTo)));
    }
    auto job = MakeJob(kQvOutLPCM, 2, name.data(), name.data());
    ASSERT_TRUE(job);
    EXPECT_EQ(c.status, PCMWAVHeaderWrite(job->Param()));
    // Only the header is read back, as the last case's file is over 2 GiB long.
    std::ifstream in(name, std::ios::binary);
    Bytes got(44);
    in.read(reinterpret_cast<char*>(got.data()), 44);
    // The RIFF size decides and not the data size, because a file with only a header rightly gets
    // 0 for its data.
    if (c.riff == 0) {
      EXPECT_EQ(c.file, got);
    } else {
      EXPECT_EQ(c.riff, Le32(got, 4));
      EXPECT_EQ(c.data, Le32(got, 40));
    }
  }
  std::remove(Path("out.wav").c_str());
}

// The procedures are called directly with no FIFO published, so the format and the null job have
// to be refused before any stream is touched. A bad format is both returned and stored in the
// job's status; a null job has no status to store it in.
TEST_F(ESFormatThreadTest, CallbackProcedureRefusesOtherFormats) {
  auto job = MakeJob(kQvOutProgram, 1, reinterpret_cast<void*>(&Collect),
                     reinterpret_cast<void*>(&Collect));
  ASSERT_TRUE(job);
  EXPECT_EQ(kErrMultiplexInvalidFormat, MultiplexStreamThread(job.get()));
  EXPECT_EQ(kErrMultiplexInvalidFormat, job->Status()->ErrorCode());
  EXPECT_EQ(kErrMultiplexIllegalArgument, MultiplexStreamThread(nullptr));
  EXPECT_EQ(kErrESIllegalArgument, ESFormatThread(nullptr));
}

}  // namespace
