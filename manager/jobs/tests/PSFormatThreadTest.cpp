// The program-stream and VOB format threads: jobs fed with board blocks (video with its picture headers, and the
// coded audio) write streams that psreport and ffmpeg accept; the refusals at init; the ends by another thread's
// error and by the receive thread's end.

#include "QvOutput.h"
#include "manager/jobs/PSFormatThread.h"
#include "manager/jobs/VOBFormatThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "manager/CBoardObject.h"
#include "manager/CEncObject.h"
#include "manager/CEncStatus.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"
#include "manager/jobs/ESFormatThread.h"
#include "manager/jobs/MuxFormatThread.h"
#include "manager/jobs/tests/FormatThreadFixture.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/fifo/SqvDMAInfo.h"
#include "stream/files/CNFileStream.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/BoardStream.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/Files.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"

namespace {

using Bytes = std::vector<uint8_t>;
using qv::test::Collect;
using qv::test::g_sink;
using qv::test::Ffmpeg;
using qv::test::ReadFileBytes;

class PSFormatThreadTest : public qv::test::FormatThreadFixture {
 protected:
  /// A 29.97 Hz job at 10.08 Mbit/s in 2048-byte packs with MPEG-1 audio at 384 kbit/s or AC-3 at 448 kbit/s.
  std::unique_ptr<CEncObject> MakeJob(uint16_t format, uint16_t type, void* out0) {
    SqvEncConditionRT cond{};
    cond.fuwOutFormat = format;
    cond.fuwOutType = type;
    cond.pOut[0] = out0;
    cond.pOut[1] = out0;
    SqvEncParam& enc = cond.encParam;
    enc.videoParam.fuwType = 0;
    enc.videoParam.udwBitRate = 6'000'000;
    enc.ac3Param.fuwBitRate = 15;
    enc.ac3Param.fuwAudioCodingMode = 2;
    enc.mp2Param.fuwBitRate = 14;
    enc.mp2Param.fuwCodingMode = 1;
    enc.pcmParam.fuwQuantization = 1;
    enc.pcmParam.fuwChannelConfig = 2;
    enc.muxParam.udwSystemBitRate = 10'080'000;
    enc.muxParam.wPackSize = 2048;
    enc.muxParam.udwAudioID = 0xC0;
    enc.muxParam.udwVideoID = 0xE0;
    enc.muxParam.isSystemRateControl = 1;
    return NewJob(cond);
  }

  /// Video as the board sends it, ending with the sequence end code.
  Bytes VideoFixture() {
    const std::string path = Path("v.m2v");
    if (!Ffmpeg(qv::test::TestPattern("720x480", "30000/1001") + " -t 1 " + qv::test::BoardVideo("6M", 15, 2) + " " +
                path))
      return {};
    return qv::test::WithSequenceEnd(ReadFileBytes(path));
  }
  Bytes AudioFixture(const char* codec) {
    const std::string path = Path("a.es");
    if (!Ffmpeg(qv::test::Tone(48000, 2) + " -t 1 " + codec + " " + path)) return {};
    return ReadFileBytes(path);
  }

  /// Plays the board and the receive thread: blocks with video (lead-in first), audio and the picture headers
  /// whose pictures begin in them, the last one marked as the end of both media; then the receive thread ends.
  void Feed(CEncodeFIFO& fifo, const Bytes& audio, const qv::test::BoardStream& board) {
    const std::vector<uint8_t>& stream = board.video;
    size_t at = 0, audioAt = 0, header = 0;
    bool started = false;
    while (at < stream.size() || audioAt < audio.size() || header < board.headers.size()) {
      CEncodeBlock* block = qv::test::TakeFreeBlock(fifo, failed_);
      if (!block) {  // a job that failed (a full disk) takes no more; any other job must hand every block back
        ASSERT_TRUE(failed_ && failed_->Wait(0) == qv::sys::kWaitObject0) << "no block came back from the readers";
        return;
      }
      const size_t n = std::min<size_t>(kVideoPerBlock, stream.size() - at);
      // audio in step with the video, as the board sends both in real time
      const size_t a = static_cast<size_t>(uint64_t{audio.size()} * (at + n) / stream.size()) - audioAt;
      const size_t esFed = at + n > kVideoStartSkip ? at + n - kVideoStartSkip : 0;
      size_t headers = 0;
      while (header + headers < board.headers.size() && board.headerAt[header + headers] < esFed &&
             headers < kHeadersPerBlock)
        ++headers;
      uint32_t size = 0;
      uint8_t* dma = nullptr;
      ASSERT_EQ(0, block->GetDMAArea(&size, &dma));
      SqvDMAInfo info{};
      info.udwAudioSize = static_cast<uint32_t>(a);
      info.udwVideoSize = static_cast<uint32_t>(n);
      info.udwPictureCount = static_cast<uint32_t>(headers);
      if (at + n == stream.size() && audioAt + a == audio.size() && header + headers == board.headers.size())
        info.udwFlags = SqvDMAInfo::kEndOfAudio | SqvDMAInfo::kEndOfVideo;
      ASSERT_LE(info.UsedSize(), size);
      std::memcpy(dma, &info, sizeof info);
      if (a) std::memcpy(dma + SqvDMAInfo::kSize, audio.data() + audioAt, a);
      if (n) std::memcpy(dma + info.VideoOffset(), stream.data() + at, n);
      for (size_t h = 0; h < headers; ++h)
        std::memcpy(dma + info.PictureOffset() + h * SqvDMAInfo::kPictureHeaderSize, board.headers[header + h].data(),
                    SqvDMAInfo::kPictureHeaderSize);
      if (!started) {
        fifo.SetStartDMA(block);
        fifo.SetStartFlag(1);
        started = true;
      }
      ASSERT_EQ(0, fifo.AddBlock(block));
      at += n;
      audioAt += a;
      header += headers;
    }
    fifo.SetEndType(EFIFO_AUDIO | EFIFO_VIDEO);
  }

  /// Runs `proc` as the job's stream thread over an encode FIFO; `play` plays the board while it runs. Returns
  /// the job's error code.
  int32_t RunJob(CEncObject* job, EncThreadProc proc, const std::function<void(CEncodeFIFO&)>& play) {
    CEncodeFIFO fifo;
    EXPECT_EQ(0, fifo.Open(4, 64, kBlockSize, nullptr, nullptr));
    fifo.SetIoCancel([] { return 0; });
    CEncStatus* status = job->Status();
    status->Fifo().pEncodeFIFO.Publish(&fifo);
    status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_STANDBY);  // as the receive thread does while it runs
    failed_ = &status->FailedEvent();
    int32_t rc = StartThread(STREAM_TH_SLOT, job, std::move(proc));
    EXPECT_EQ(0, rc);
    if (rc == 0) {
      play(fifo);
      EXPECT_EQ(0, WaitThreadEnd(STREAM_TH_SLOT, job));
    }
    status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_END);
    (void)status->Fifo().pEncodeFIFO.Withdraw();
    return status->ErrorCode();
  }

  /// psreport's verdict: its report without the lines it prints for AC-3 in the program-stream form, whose
  /// private bytes it reads as a DVD sub-stream header.
  std::string PsreportErrors(const std::string& file) {
    int status = -1;
    std::istringstream in(qv::test::ShellOutput("psreport -v " + file + " 2>&1", &status));
    if (status != 0) return "psreport failed";
    std::string errors;
    for (std::string line; std::getline(in, line);)
      if (line.find("rror") != std::string::npos && line.find("recognising substream") == std::string::npos)
        errors += line + "\n";
    return errors;
  }

  static constexpr size_t kHeadersPerBlock = 100;
  qv::sys::Event* failed_ = nullptr;  // the running job's failure event
};

TEST_F(PSFormatThreadTest, RealTimeProgramStreamJobs) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const Bytes video = VideoFixture();
  ASSERT_FALSE(video.empty());
  const qv::test::BoardStream board = qv::test::MakeBoardStream(video, 4);
  struct Case {
    const char* name;
    uint16_t audioBit;
    const char* codec;
    const char* format;  // ffmpeg's raw format to copy the audio back into; null: ffmpeg cannot read it
  } cases[] = {
      {"MPEG-1 audio", kQvOutMPEG1Audio, "-c:a mp2 -b:a 384k -f mp2", "mp2"},
      {"AC-3", kQvOutAC3, "-c:a ac3 -b:a 448k -f ac3", nullptr},
      // LPCM is not carried in a program stream: the job writes the video alone
      {"LPCM, left out", kQvOutLPCM, "-c:a pcm_s16be -f s16be", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes audio = AudioFixture(c.codec);
    ASSERT_FALSE(audio.empty());
    std::string out = Path("out.mpg");
    auto job = MakeJob(kQvOutProgram | kQvOutVideoES | c.audioBit, 2, out.data());
    ASSERT_TRUE(job);
    ASSERT_EQ(0, RunJob(job.get(), PSFormatThread, [&](CEncodeFIFO& fifo) { Feed(fifo, audio, board); }));
    const Bytes ps = ReadFileBytes(out);
    ASSERT_FALSE(ps.empty());
    EXPECT_EQ(0u, ps.size() % 2048);
    const SqvStatus st = job->Status()->ReadStatus();
    const uint32_t bytes = st.udwByteOfData[0], frames = st.udwNumVideoFrame;
    EXPECT_EQ(ps.size(), bytes);
    EXPECT_EQ(board.pictures.size(), frames);
    EXPECT_EQ("", PsreportErrors(out));
    const std::string v = Path("v.out"), a = Path("a.out");
    ASSERT_TRUE(Ffmpeg("-i " + out + " -map 0:v -c copy -f mpeg2video " + v));
    EXPECT_TRUE(ReadFileBytes(v) == video);
    if (c.format) {
      ASSERT_TRUE(Ffmpeg("-i " + out + " -map 0:a -c copy -f " + c.format + " " + a));
      EXPECT_TRUE(ReadFileBytes(a) == audio);
    }
    if (c.audioBit == kQvOutLPCM) {
      EXPECT_EQ(0u, st.udwNumAudioSample);
      EXPECT_NE(0, qv::test::RunShell("ffmpeg -nostdin -v quiet -y -i " + out + " -map 0:a -c copy -f s16be " + a));
    }
  }
}

TEST_F(PSFormatThreadTest, VOBJobs) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const Bytes video = VideoFixture();
  ASSERT_FALSE(video.empty());
  const qv::test::BoardStream board = qv::test::MakeBoardStream(video, 4);
  struct Case {
    const char* name;
    uint16_t audioBit;
    const char* codec;
    const char* format;  // ffmpeg's raw audio format
    uint16_t type;       // 2 file, 1 callback (through the callback output's procedure)
    const char* audioCodec;
  } cases[] = {
      {"AC-3 to a file", kQvOutAC3, "-c:a ac3 -b:a 448k -f ac3", "ac3", 2, "ac3"},
      {"MPEG-1 audio through the callback", kQvOutMPEG1Audio, "-c:a mp2 -b:a 384k -f mp2", "mp2", 1, "mp2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes audio = AudioFixture(c.codec);
    ASSERT_FALSE(audio.empty());
    {
      std::lock_guard<std::mutex> hold(g_sink.lock);
      g_sink.data.clear();
    }
    std::string out = Path("out.vob");
    auto job = c.type == 2 ? MakeJob(kQvOutVOB | kQvOutVideoES | c.audioBit, 2, out.data())
                           : MakeJob(kQvOutVOB | kQvOutVideoES | c.audioBit, 1,
                                     reinterpret_cast<void*>(&Collect));
    ASSERT_TRUE(job);
    ASSERT_EQ(0, RunJob(job.get(), c.type == 2 ? EncThreadProc(VOBFormatThread) : EncThreadProc(MultiplexStreamThread),
                        [&](CEncodeFIFO& fifo) { Feed(fifo, audio, board); }));
    if (c.type == 1) {
      std::lock_guard<std::mutex> hold(g_sink.lock);
      EXPECT_EQ(kQvOutVOB, g_sink.type);
      std::ofstream(out, std::ios::binary | std::ios::trunc)
          .write(reinterpret_cast<const char*>(g_sink.data.data()), static_cast<std::streamsize>(g_sink.data.size()));
    }
    const Bytes vob = ReadFileBytes(out);
    ASSERT_FALSE(vob.empty());
    EXPECT_EQ(0u, vob.size() % 2048);
    const SqvStatus st = job->Status()->ReadStatus();
    const uint32_t bytes = st.udwByteOfData[0], frames = st.udwNumVideoFrame;
    EXPECT_EQ(vob.size(), bytes);
    EXPECT_EQ(board.pictures.size(), frames);
    EXPECT_EQ("", PsreportErrors(out));
    // the first pack is a navigation pack: system header, then the PCI packet in private stream 2
    ASSERT_GT(vob.size(), 2048u);
    EXPECT_EQ(0xBB, vob[17]);
    EXPECT_EQ(0xBF, vob[14 + 24 + 3]);
    int probed = -1;
    const std::string streams =
        qv::test::ShellOutput("ffprobe -v error -show_entries stream=id,codec_name -of compact " + out, &probed);
    ASSERT_EQ(0, probed);
    if (c.type == 2) {  // ffprobe names the navigation stream once the write-back has filled it in
      EXPECT_NE(std::string::npos, streams.find("dvd_nav_packet")) << streams;
    }
    EXPECT_NE(std::string::npos, streams.find(std::string("codec_name=") + c.audioCodec)) << streams;
    const std::string v = Path("v.out"), a = Path("a.out");
    ASSERT_TRUE(Ffmpeg("-i " + out + " -map 0:v -c copy -f mpeg2video " + v));
    EXPECT_TRUE(ReadFileBytes(v) == video);
    ASSERT_TRUE(Ffmpeg("-i " + out + " -map 0:a -c copy -f " + c.format + " " + a));
    EXPECT_TRUE(ReadFileBytes(a) == audio);
  }
}

// A disk that fills during the encode: the job ends with the write's error, and its byte count is what reached the
// file, not what the multiplexer had handed on (packs still queued or staged when the write failed).
TEST_F(PSFormatThreadTest, AFullDiskEndsAVOBJobWithTheBytesTheFileGot) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const Bytes video = VideoFixture();
  ASSERT_FALSE(video.empty());
  const qv::test::BoardStream board = qv::test::MakeBoardStream(video, 4);
  const Bytes audio = AudioFixture("-c:a ac3 -b:a 448k -f ac3");
  ASSERT_FALSE(audio.empty());
  constexpr size_t kRoom = 256 * 1024;  // a few hundred packs of a VOB of more than a megabyte
  std::string out = Path("full.vob");
  auto job = MakeJob(kQvOutVOB | kQvOutVideoES | kQvOutAC3, 2, out.data());
  ASSERT_TRUE(job);
  int32_t rc = 0;
  {
    const qv::test::FileSizeLimit full(kRoom);
    rc = RunJob(job.get(), VOBFormatThread, [&](CEncodeFIFO& fifo) { Feed(fifo, audio, board); });
  }
  EXPECT_EQ(kErrFileStreamWrite, rc);
  const Bytes vob = ReadFileBytes(out);
  EXPECT_EQ(kRoom, vob.size());
  const SqvStatus st = job->Status()->ReadStatus();
  EXPECT_EQ(vob.size(), st.udwByteOfData[0]);
  EXPECT_EQ(0u, st.udwByteOfDataHigh[0]);
  EXPECT_EQ(kQvMuxWarningOutputKept, st.fuwMultiplexWarning & kQvMuxWarningOutputKept);
}

TEST_F(PSFormatThreadTest, FormatsRefusedAtInit) {
  struct Case {
    const char* name;
    int32_t (*proc)(CEncObject*);
    uint16_t format;
    bool offline;  // the job has a raw FIFO
  } cases[] = {
      {"PS: video without the program-stream bit", PSFormatThread, kQvOutVideoES | kQvOutMPEG1Audio, false},
      {"PS: off-line LPCM, which the program stream never reads", PSFormatThread,
       kQvOutProgram | kQvOutVideoES | kQvOutLPCM, true},
      {"PS: AC-3 with MPEG audio", PSFormatThread,
       kQvOutProgram | kQvOutVideoES | kQvOutAC3 | kQvOutMPEG1Audio, false},
      {"VOB: audio and video without the VOB bit", VOBFormatThread, kQvOutVideoES | kQvOutAC3, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = Path("refused.mpg");
    auto job = MakeJob(c.format, 2, out.data());
    ASSERT_TRUE(job);
    CRawFIFO raw;
    if (c.offline) job->Status()->Fifo().pRawFIFO.store(&raw);
    EXPECT_EQ(kErrMuxIllegalOutFormat, c.proc(job.get()));
    EXPECT_EQ(kErrMuxIllegalOutFormat, job->Status()->ErrorCode());
    EXPECT_EQ(TH_STAT_ERROR, job->Status()->GetThreadStat(STREAM_TH_SLOT));  // run here, not in the slot
    job->Status()->Fifo().pRawFIFO.store(nullptr);
  }
  EXPECT_NE(std::string::npos, Log().find("Illegal OutFormat")) << Log();
  EXPECT_EQ(kErrMuxIllegalArgument, PSFormatThread(nullptr));
  EXPECT_EQ(kErrMuxIllegalArgument, VOBFormatThread(nullptr));
}

TEST_F(PSFormatThreadTest, LoopEnds) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const Bytes video = VideoFixture();
  ASSERT_FALSE(video.empty());
  const qv::test::BoardStream board = qv::test::MakeBoardStream(video, 4);
  const Bytes audio = AudioFixture("-c:a mp2 -b:a 384k -f mp2");
  ASSERT_FALSE(audio.empty());
  struct Case {
    const char* name;
    bool feed;           // the board sends the whole encode
    int32_t otherError;  // recorded by another thread of the job; 0 for none
    int32_t expected;
    const char* logLine;
  } cases[] = {
      {"another thread's error", false, -15200, -15200, "ES Stream Th. end by Other Th error"},
      {"receive thread ended with nothing sent", false, 0, kErrMuxReceiveThreadEnd,
       "ES Stream Th. end by Receive Th error"},
      {"receive thread ended after sending everything", true, 0, 0, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string out = Path("end.mpg");
    auto job = MakeJob(kQvOutProgram | kQvOutVideoES | kQvOutMPEG1Audio, 2, out.data());
    ASSERT_TRUE(job);
    CEncStatus* status = job->Status();
    const int32_t rc = RunJob(job.get(), PSFormatThread, [&](CEncodeFIFO& fifo) {
      if (c.feed) Feed(fifo, audio, board);
      if (c.otherError) (void)SetErrorCode(status, c.otherError, qv::manager::kErrorModuleBoard, 0);
      // the receive thread ends at once: whatever it added must still be served
      status->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_END);
    });
    EXPECT_EQ(c.expected, rc);
    EXPECT_EQ(nullptr, status->Fifo().pStreamManFIFO.load());
    EXPECT_EQ(nullptr, status->Streams().pOutPS.load());
    if (c.logLine) {
      EXPECT_NE(std::string::npos, Log().find(c.logLine)) << Log();
    }
    if (c.feed) {
      EXPECT_EQ(board.pictures.size(), status->ReadStatus().udwNumVideoFrame);
      EXPECT_EQ("", PsreportErrors(out));
    }
  }
}

}  // namespace
