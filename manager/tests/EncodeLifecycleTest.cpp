// Encode jobs through the exports on the simulated board: creation, standby, start, the receive thread's reads,
// status and report, packets of an off-line job, and the end.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "QvMpgMan.h"
#include "manager/BoardDevice.h"
#include "manager/CEncObject.h"
#include "manager/EncObjectReaper.h"
#include "manager/EncThreads.h"
#include "manager/SimulatedBoardDevice.h"
#include "manager/jobs/ESFormatThread.h"
#include "platform/board/BoardStatus.h"
#include "platform/sys/Completion.h"
#include "platform/sys/Event.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Timeouts.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/fifo/CRawFIFO.h"
#include "ManagerBoardTest.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/Wait.h"

namespace {

using qv::manager::StreamProcedure;
using qv::test::BoardKind;

class EncodeLifecycleTest : public qv::test::ManagerBoardTest {
 protected:
  explicit EncodeLifecycleTest(const char* logMode = "print error") : ManagerBoardTest(logMode) {}

  void SetUp() override {
    qv::sys::Timeouts t = qv::test::BoardTimeouts();
    t.workerEventMs = WorkerEventMs();
    t.standbyPollMs = 10;
    t.offlineStartSettleMs = 10;
    t.lpcmOnlySendPauseMs = 10;
    t.sendPacingMs = 1;
    t.rawFreeBlockMs = 2000;
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(t);
    ASSERT_NO_FATAL_FAILURE(ManagerBoardTest::SetUp());
    qv::manager::RegisterESFormatThread();
    ASSERT_NO_FATAL_FAILURE(StartAndOpen(4, 16, &m_hqv));
  }
  void TearDown() override {
    if (m_hqv) (void)qvCloseQV(m_hqv);
    ManagerBoardTest::TearDown();
  }

  /// How long the job's threads wait for their FIFOs' events before they give the job up: a minute, far above any
  /// honest block interval, so that a busy machine's slow block (a sanitizer build beside seven others) is not a
  /// failed job; a job ends by its events, never by this wait. Cases whose outcome is that time-out shorten it.
  virtual uint32_t WorkerEventMs() const { return 60'000; }

  std::string Path(const char* name) const { return qv::sys::Root() + "/" + name; }

  SqvEncCondition Realtime(uint32_t startMethod, uint16_t outFormat = 0x0001) {
    SqvEncCondition c{};
    c.fuwMethod = kQvMethodRealtime;
    std::strcpy(c.rt.szDownloadMode, qv::test::DownloadMode());
    c.rt.fuwOutFormat = outFormat;
    c.rt.fuwOutType = 2;
    c.rt.pOut[0] = m_audio.data();
    c.rt.pOut[1] = m_video.data();
    c.rt.rencMethod.fudwMethod = startMethod;
    c.rt.encParam.videoParam.udwBitRate = 4'000'000;
    return c;
  }
  SqvEncCondition Offline(uint16_t outFormat) {
    SqvEncCondition c{};
    c.fuwMethod = kQvMethodOffline;
    std::strcpy(c.off.szDownloadMode, qv::test::DownloadMode());
    c.off.fuwOutFormat = outFormat;
    c.off.fuwOutType = 2;
    c.off.pOut[0] = m_audio.data();
    c.off.pOut[1] = m_video.data();
    c.off.encParam.videoParam.udwBitRate = 1'000'000;  // what pictures that small can carry
    c.off.videoInfo.udwFramePer10000Second = 299700;
    c.off.videoInfo.fuwPixelType = 2;
    // A picture of one macroblock, which the board model codes as the frames it is sent.
    c.off.videoInfo.wNumPixelOfLine = 16;
    c.off.videoInfo.wNumLine = 16;
    c.off.encParam.videoParam.wNumOfMBH = 1;
    c.off.encParam.videoParam.wNumOfMBV = 1;
    c.off.videoInfo.wByteOfLineAlign = 32;
    c.off.videoInfo.fuwFieldType = 1;
    c.off.audioInfo.udwSamplePerSec = 48000;
    c.off.audioInfo.wNumChannel = 2;
    c.off.audioInfo.wBitPerSample = 16;
    return c;
  }

  /// Adds `frames` raw video frames and, when the job has audio, as many audio frames, and then each medium's end
  /// marker, in the order the job asks for them; before the first end marker, waits until the job reports
  /// `encoded` pictures made.
  static void FeedOfflineJob(HEOBJ obj, uint16_t outFormat, int frames, uint32_t encoded = 0) {
    std::vector<uint8_t> frame(16 * 16 * 2, 0x80);  // a YUV frame in the board's layout
    // One audio frame of two 16-bit channels: 1536 samples for LPCM, 1152 for MPEG-1 audio.
    std::vector<uint8_t> pcm((outFormat & kQvOutLPCM ? 1536 : 1152) * 4, 0x01);
    uint16_t request = 0;
    SqvStatus status{};
    uint32_t encoding = 0;
    int videoLeft = frames;
    int audioLeft = frames;
    bool videoEnded = false;
    bool audioEnded = (outFormat & kQvOutAudioBits) == 0;
    bool waited = false;
    for (int i = 0; i < 4 * frames + 2 && !(videoEnded && audioEnded); ++i) {
      const bool video = request != 2 ? !videoEnded : audioEnded;
      SqvPacket packet{};
      packet.fudwType = video ? 2u : 0x10000u;
      std::vector<uint8_t>& data = video ? frame : pcm;
      if (int& left = video ? videoLeft : audioLeft; left > 0) {
        --left;
        packet.udwByteOfData = static_cast<uint32_t>(data.size());
        packet.pData = data.data();
      } else {
        if (!waited) {
          SqvReport report{};
          int32_t rc = 0;
          (void)qv::test::WaitUntil([&] {
            rc = qvReadReport(obj, &report);
            return rc != 0 || report.udwVideoFramesLow >= encoded;
          });
          ASSERT_EQ(0, rc);
          waited = true;
        }
        (video ? videoEnded : audioEnded) = true;
      }
      ASSERT_EQ(0, qvAddPacketOFFEnc(obj, &packet, &request, &status, &encoding)) << i;
    }
    EXPECT_TRUE(videoEnded && audioEnded);
  }

  /// Starts a real-time job and waits for its failure: the code it ends with, its module and its detail.
  /// `detail`: none when the driver's error word depends on what the driver did last.
  void ExpectRealtimeJobEndsWith(int32_t error, uint32_t module, std::optional<int32_t> detail) {
    SqvEncCondition cond = Realtime(0);
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    ASSERT_EQ(0, qvStartRTEnc(obj));
    SqvStatus status{};
    int32_t statusRc = 0;
    (void)qv::test::WaitUntil([&] {
      statusRc = qvReadEncStatus(obj, &status, nullptr);
      return statusRc != 0 || status.dwErrorCode < 0;
    });
    ASSERT_EQ(0, statusRc);
    EXPECT_EQ(error, status.dwErrorCode);
    SqvStatus final{};
    (void)qvEndEnc(obj, &final);
    EXPECT_EQ(error, final.dwErrorCode);
    EXPECT_EQ(module, final.fudwErrorModule);
    if (detail) {
      EXPECT_EQ(*detail, final.dwErrorCodeDetail);
    }
  }

  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  HQV m_hqv = nullptr;
  std::string m_video = Path("video.m2v");
  std::string m_audio = Path("audio.mpa");
};

TEST_P(EncodeLifecycleTest, RealtimeJobRunsThroughTheReceiveThreadAndEnds) {
  SqvEncCondition cond = Realtime(0);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  ASSERT_NE(nullptr, obj);

  // Standby: the job runs (error code 1); the board starts only at qvStartRTEnc.
  uint32_t encoding = 7;
  EXPECT_EQ(0, qvReadEncStatus(obj, nullptr, &encoding));
  EXPECT_EQ(1u, encoding);
  EXPECT_EQ(0, qvReadEncStatus(obj, nullptr, nullptr));
  SqvReport before{};
  ASSERT_EQ(0, qvReadReport(obj, &before));
  EXPECT_EQ(0u, before.udwVideoFramesLow);
  EXPECT_EQ(2u, before.udwReportVersion);

  ASSERT_EQ(0, qvStartRTEnc(obj));
  // Poll as the controller does, until frames and audio peaks have arrived (slow under the sanitizers).
  SqvReport report{};
  SqvStatus running{};
  int32_t reportRc = 0, statusRc = 0;
  (void)qv::test::WaitUntil([&] {
    reportRc = qvReadReport(obj, &report);
    statusRc = qvReadEncStatus(obj, &running, nullptr);
    return reportRc != 0 || statusRc != 0 ||
           (report.udwVideoFramesLow >= 5 && report.udwAudioFramesLow >= 5 && running.udwALeftPeak > 0);
  });
  ASSERT_EQ(0, reportRc);
  ASSERT_EQ(0, statusRc);
  EXPECT_GE(report.udwVideoFramesLow, 5u);
  EXPECT_GE(report.udwAudioFramesLow, 5u);
  EXPECT_EQ(64u * 1024, report.udwBufferSize);
  EXPECT_EQ(report.udwOccupied, report.udwOccupiedBlocks + 2);
  EXPECT_EQ(1, running.dwErrorCode);
  EXPECT_GT(running.udwALeftPeak, 0u);
  EXPECT_EQ(Simulated(), DeviceFree(0)) << "the simulated board's encode opens no device";

  SqvAdjustParam gain{};
  gain.wAudioInputADGain = 3;
  SqvAdjustParam gainOut{};
  EXPECT_EQ(0, qvSetAdjustParam(obj, &gain, &gainOut));
  EXPECT_EQ(3, gainOut.wAudioInputADGain);

  SqvStatus final{};
  ASSERT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_EQ(0, final.dwErrorCode);
  // The board's video, less the 256 bytes an encode starts with, is in the file and counted.
  std::ifstream file(m_video, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(file.good());
  EXPECT_GT(final.udwByteOfData[1], 0u);
  EXPECT_EQ(final.udwByteOfData[1], static_cast<uint64_t>(file.tellg()));
  EXPECT_EQ(-31185, qvEndEnc(obj, nullptr));
  EXPECT_EQ(-31185, qvReadEncStatus(obj, nullptr, &encoding));
}

// Real-time and off-line jobs of each kind of output. The simulated board's payload is synthetic, so the checks
// are the job's, on both boards: it ends without an error and its files hold what it counted; of a program stream
// or a VOB the outside tools read the packs. The multiplexers parse the MPEG-1 audio and AC-3 they carry, so those
// jobs take video alone or LPCM, which the multiplexers carry as it comes. (What the board model's real streams
// hold is checked in BoardModelEncodeTest.)
TEST_P(EncodeLifecycleTest, JobsWriteEachOutput) {
  QV_REQUIRE_ORACLES("ffprobe", "psreport");
  struct Case {
    const char* name;
    uint16_t method;
    uint16_t outFormat;
    const char* streams;  // what ffprobe finds in a program stream or a VOB
  } const cases[] = {
      {"real-time video and MPEG-1 audio", kQvMethodRealtime, kQvOutVideoES | kQvOutMPEG1Audio, nullptr},
      {"real-time video and AC-3", kQvMethodRealtime, kQvOutVideoES | kQvOutAC3, nullptr},
      {"real-time program stream", kQvMethodRealtime, kQvOutProgram | kQvOutVideoES, "codec_name=mpeg2video"},
      {"real-time VOB", kQvMethodRealtime, kQvOutVOB | kQvOutVideoES | kQvOutLPCM, "codec_name=pcm_dvd"},
      {"off-line video and MPEG-1 audio", kQvMethodOffline, kQvOutVideoES | kQvOutMPEG1Audio, nullptr},
      {"off-line program stream", kQvMethodOffline, kQvOutProgram | kQvOutVideoES, "codec_name=mpeg2video"},
      {"off-line VOB", kQvMethodOffline, kQvOutVOB | kQvOutVideoES | kQvOutLPCM, "codec_name=pcm_dvd"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(m_audio);
    std::filesystem::remove(m_video);
    const bool multiplexed = (c.outFormat & (kQvOutProgram | kQvOutVOB)) != 0;
    SqvEncCondition cond = c.method == kQvMethodRealtime ? Realtime(0, c.outFormat) : Offline(c.outFormat);
    const bool realtime = c.method == kQvMethodRealtime;
    SqvEncParam& enc = realtime ? cond.rt.encParam : cond.off.encParam;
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
    if (multiplexed) (realtime ? cond.rt.pOut : cond.off.pOut)[0] = m_video.data();
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    if (realtime) {
      ASSERT_EQ(0, qvStartRTEnc(obj));
      SqvReport report{};
      int32_t rc = 0;
      (void)qv::test::WaitUntil([&] {
        rc = qvReadReport(obj, &report);
        return rc != 0 || report.udwVideoFramesLow >= 10;
      });
      ASSERT_EQ(0, rc);
    } else {
      // The simulated board makes pictures on its own clock; the board model codes the frames it is sent.
      ASSERT_NO_FATAL_FAILURE(FeedOfflineJob(obj, c.outFormat, 6, Simulated() ? 10 : 0));
    }
    SqvStatus final{};
    EXPECT_EQ(0, qvEndEnc(obj, &final));
    EXPECT_EQ(0, final.dwErrorCode);
    EXPECT_GT(final.udwNumVideoFrame, 0u);
    if (multiplexed) {
      ASSERT_TRUE(std::filesystem::exists(m_video));
      const uint64_t size = std::filesystem::file_size(m_video);
      EXPECT_GT(size, 0u);
      EXPECT_EQ(0u, size % 2048) << "whole packs";
      EXPECT_EQ(size, final.udwByteOfData[0]);
      const std::string report = qv::test::Capture("psreport " + m_video);
      EXPECT_EQ(std::string::npos, report.find("###")) << report;
      const std::string streams =
          qv::test::Capture("ffprobe -v quiet -show_entries stream=codec_name -of compact " + m_video);
      EXPECT_NE(std::string::npos, streams.find(c.streams)) << streams;
      if (c.outFormat & kQvOutVOB) {
        EXPECT_NE(std::string::npos, streams.find("dvd_nav_packet")) << streams;
      }
    } else {
      ASSERT_TRUE(std::filesystem::exists(m_video));
      EXPECT_GT(final.udwByteOfData[1], 0u);
      EXPECT_EQ(std::filesystem::file_size(m_video), final.udwByteOfData[1]);
      ASSERT_TRUE(std::filesystem::exists(m_audio));
      EXPECT_EQ(std::filesystem::file_size(m_audio), final.udwByteOfData[0]);
    }
  }
}

TEST_P(EncodeLifecycleTest, StartMethodsAndEndWithoutStatus) {
  // Start method 5: the object exists, nothing is sent; start and end do nothing.
  SqvEncCondition idle = Realtime(5);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &idle, &obj));
  EXPECT_EQ(0, qvStartRTEnc(obj));
  EXPECT_EQ(0, qvEndEnc(obj, nullptr));
  EXPECT_EQ(-31185, qvEndEnc(obj, nullptr));

  // Start method 2: the board leaves standby by itself.
  SqvEncCondition self = Realtime(2);
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &self, &obj));
  SqvStatus status{};
  ASSERT_EQ(0, qvReadEncStatus(obj, &status, nullptr));
  EXPECT_EQ(1, status.dwErrorCode);
  EXPECT_EQ(0, qvEndEnc(obj, &status));
  EXPECT_EQ(0, status.dwErrorCode);
}

// Creation looks at no output beyond the AC-3 test: an output that no stream thread takes is refused when the
// receive thread starts the stream thread, and the job, created, carries that refusal as its error (every packet of
// an off-line job then gets it). A start method that sends nothing runs no thread and meets no refusal.
TEST_P(EncodeLifecycleTest, OutputsWithoutAStreamThreadFailTheJobNotItsCreation) {
  struct Case {
    const char* name;
    bool offline;
    uint32_t startMethod;
    uint16_t outFormat;
    uint16_t outType;
    int32_t error;  // the job's dwErrorCode from creation to its end
  } const cases[] = {
      {"real-time, no output format", false, 0, 0, 2, qv::manager::kErrStreamFormat},
      {"real-time, output type 0", false, 0, 0x0001, 0, qv::manager::kErrStreamOutType},
      {"real-time, output type 4", false, 0, 0x0001, 4, qv::manager::kErrStreamOutType},
      {"real-time start method 2, no output format", false, 2, 0, 2, qv::manager::kErrStreamFormat},
      {"real-time start method 5, no output format", false, 5, 0, 2, 0},
      {"real-time start method 5, output type 0", false, 5, 0x0001, 0, 0},
      {"off-line, no output format", true, 0, 0, 2, qv::manager::kErrStreamFormat},
      {"off-line, output type 0", true, 0, 0x0001, 0, qv::manager::kErrStreamOutType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqvEncCondition cond = c.offline ? Offline(c.outFormat) : Realtime(c.startMethod, c.outFormat);
    (c.offline ? cond.off.fuwOutType : cond.rt.fuwOutType) = c.outType;
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    ASSERT_NE(nullptr, obj);
    SqvStatus status{};
    ASSERT_EQ(0, qvReadEncStatus(obj, &status, nullptr));
    EXPECT_EQ(c.error, status.dwErrorCode);
    if (c.offline) {
      std::vector<uint8_t> frame(16 * 16 * 2, 0x80);
      SqvPacket packet{2, static_cast<uint32_t>(frame.size()), frame.data()};
      uint16_t request = 0;
      EXPECT_EQ(c.error, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr));
    }
    SqvStatus final{};
    EXPECT_EQ(0, qvEndEnc(obj, &final));
    EXPECT_EQ(c.error, final.dwErrorCode);
    EXPECT_EQ(c.error != 0 ? 1u : 0u, final.fudwErrorModule);
  }
}

// A job whose video file name was left out fails in its stream thread with the open code, as a target that cannot
// be opened does; the job is created and reports the failure as its error.
TEST_P(EncodeLifecycleTest, AMissingVideoTargetIsTheJobsError) {
  SqvEncCondition cond = Realtime(0);
  cond.rt.pOut[1] = nullptr;
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  SqvStatus final{};
  (void)qvEndEnc(obj, &final);
  EXPECT_EQ(kErrESOpenMPEG2Video, final.dwErrorCode);
}

TEST_P(EncodeLifecycleTest, OfflineJobTakesPacketsUntilBothMediaEnd) {
  SqvEncCondition cond = Offline(0x0001 | 0x0040);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  FeedOfflineJob(obj, kQvOutVideoES | kQvOutMPEG1Audio, 6);
  SqvStatus final{};
  EXPECT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_EQ(0, final.dwErrorCode);
}

TEST_P(EncodeLifecycleTest, PacketOfUnknownTypeStaysTheJobsError) {
  SqvEncCondition cond = Offline(0x0001);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  SqvPacket packet{};
  uint16_t request = 0;
  SqvStatus status{};
  EXPECT_EQ(-31515, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr));
  packet.fudwType = 1;
  EXPECT_EQ(-31515, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr));
  EXPECT_EQ(-31515, status.dwErrorCode);
  SqvStatus final{};
  (void)qvEndEnc(obj, &final);
  EXPECT_EQ(-31515, final.dwErrorCode);
  EXPECT_EQ(1u, final.fudwErrorModule);
}


// A packet that the job cannot take is refused, and the refusal is the job's error: a medium the job does not have
// (its data or its end), and any packet once the send thread has ended.
TEST_P(EncodeLifecycleTest, PacketsTheJobCannotTakeAreRefused) {
  struct Case {
    const char* name;
    uint16_t outFormat;
    uint32_t type;
    bool end;             // the medium's end rather than data
    bool afterSendThread;  // both media have ended and the send thread with them
    int32_t error;
  } const cases[] = {
      {"audio to a video-only job", 0x0001, 0x10000, false, false, kErrRawFifoNotAudio},
      {"audio end to a video-only job (no add event to set)", 0x0001, 0x10000, true, false, kErrRawFifoSetAudioAdd},
      {"video to an audio-only job", 0x0040, 1, false, false, kErrRawFifoNotVideo},
      {"video after the send thread ended", 0x0001 | 0x0040, 2, false, true, qv::manager::kErrEncParamRawFIFO},
  };
  std::vector<uint8_t> data(16 * 16 * 4, 0x01);  // large enough for either medium's frame
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqvEncCondition cond = Offline(c.outFormat);
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
    CEncStatus* job = reinterpret_cast<CEncObject*>(obj)->Status();
    if (c.afterSendThread) {
      FeedOfflineJob(obj, kQvOutVideoES | kQvOutMPEG1Audio, 1);
      ASSERT_TRUE(qv::test::WaitUntil([&] { return job->GetThreadStat(SEND_TH_SLOT) == TH_STAT_END; }));
    }
    SqvPacket packet{c.type, c.end ? 0u : static_cast<uint32_t>(data.size()), c.end ? nullptr : data.data()};
    uint16_t request = 0;
    SqvStatus status{};
    EXPECT_EQ(c.error, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr));
    SqvStatus final{};
    (void)qvEndEnc(obj, &final);
    EXPECT_EQ(c.error, final.dwErrorCode);
    EXPECT_EQ(1u, final.fudwErrorModule);
  }
}

/// The lifecycle with every trace of the process logger caught.
class TracedLifecycleTest : public EncodeLifecycleTest {
 protected:
  TracedLifecycleTest() : EncodeLifecycleTest("print all") {}

  /// Where `text` begins in `log`, each time, in order.
  static std::vector<size_t> Find(const std::string& log, const std::string& text) {
    std::vector<size_t> at;
    for (size_t p = log.find(text); p != std::string::npos; p = log.find(text, p + 1)) at.push_back(p);
    return at;
  }
};

// Every block the board completes is traced as handed on before the next completion starts: the empty standby
// blocks before the start, the block that starts the job and the blocks after it alike.
TEST_P(TracedLifecycleTest, EveryCompletedBlockIsTracedAsHandedOn) {
  SqvEncCondition cond = Realtime(0);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  ASSERT_TRUE(qv::test::WaitUntil([&] { return Find(Log(), "Empty DMA\n").size() >= 3; }));
  ASSERT_EQ(0, qvStartRTEnc(obj));
  ASSERT_TRUE(qv::test::WaitUntil([&] { return Find(Log(), "\nStart DMA\n").size() >= 3; })) << Log();
  SqvStatus final{};
  ASSERT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_EQ(0, final.dwErrorCode);

  const std::string log = Log();
  const std::vector<size_t> completions = Find(log, "ReceiveCallback dwByteOfTransfer ");
  const std::vector<size_t> handedOn = Find(log, "Callback called EncodeBlock ");
  EXPECT_EQ(completions.size(), handedOn.size());
  struct Case {
    const char* kind;
    const char* trace;
    size_t atLeast;
  } const cases[] = {
      {"empty block before the start", "Empty DMA\n", 3},
      {"block that starts the job", "Turn Start DMA\n", 1},
      {"block after the start", "\nStart DMA\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    const std::vector<size_t> blocks = Find(log, c.trace);
    EXPECT_GE(blocks.size(), c.atLeast);
    for (size_t block : blocks) {
      auto next = std::upper_bound(completions.begin(), completions.end(), block);
      const size_t limit = next == completions.end() ? log.size() : *next;
      EXPECT_TRUE(std::any_of(handedOn.begin(), handedOn.end(), [&](size_t h) { return h > block && h < limit; }))
          << "block traced at " << block;
    }
  }
}

// The combined send loop ends each medium with the end command, which traces itself after the loop's own trace.
TEST_P(TracedLifecycleTest, CombinedSendLoopTracesEachEndCommand) {
  SqvEncCondition cond = Offline(0x0001 | 0x0040);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  FeedOfflineJob(obj, kQvOutVideoES | kQvOutMPEG1Audio, 2);
  SqvStatus final{};
  EXPECT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_EQ(0, final.dwErrorCode);

  const std::string log = Log();
  struct Case {
    const char* medium;
    const char* loop;
    const char* command;
  } const cases[] = {
      {"audio", "Send Offline Each Audio Dummy Command\n", "Send Offline Audio Dummy Command\n"},
      {"video", "Send Offline Each Video Dummy Command\n", "Send Offline Video Dummy Command\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.medium);
    const std::vector<size_t> loop = Find(log, c.loop);
    const std::vector<size_t> command = Find(log, c.command);
    ASSERT_EQ(1u, loop.size());
    ASSERT_EQ(1u, command.size());
    EXPECT_LT(loop[0], command[0]);
  }
}

/// The simulated board behind a wrapper; the tests below change one of its answers.
class ForwardingBoard : public BoardDevice {
 public:
  explicit ForwardingBoard(std::unique_ptr<BoardDevice> board) : m_board(std::move(board)) {}
  int32_t Close() override { return m_board->Close(); }
  int32_t PutRealParam(int16_t g) override { return m_board->PutRealParam(g); }
  int32_t PutParam(const SqvEncParam* p, int16_t g, const qv::manager::JobDescriptor* j) override {
    return m_board->PutParam(p, g, j);
  }
  int32_t GetParam(SqvEncParam* p, int16_t* g, qv::manager::JobDescriptor* j) override {
    return m_board->GetParam(p, g, j);
  }
  int32_t PutControl(const SqvSystemParam* s, const SqvEncParam* p, const qv::manager::JobDescriptor* j) override {
    return m_board->PutControl(s, p, j);
  }
  int32_t GetControl(SqvSystemParam* s, SqvEncParam* p, qv::manager::JobDescriptor* j) override {
    return m_board->GetControl(s, p, j);
  }
  int32_t Action(uint32_t a) override { return m_board->Action(a); }
  int32_t GetID(uint32_t* b, uint32_t* f) override { return m_board->GetID(b, f); }
  int32_t GetInfo(SqvQVInfo* i) override { return m_board->GetInfo(i); }
  int32_t GetDrvVersion(SqvManagerInfo* i) override { return m_board->GetDrvVersion(i); }
  int32_t GetError(uint32_t* e) override { return m_board->GetError(e); }
  int32_t Receive(CEncodeBlock* b, EncodeBlockControl* c) override { return m_board->Receive(b, c); }
  int32_t PutAudio(const void* d, uint32_t n) override { return m_board->PutAudio(d, n); }
  int32_t PutVideo(const void* d, uint32_t n) override { return m_board->PutVideo(d, n); }
  int32_t Download(const char* a, const char* b) override { return m_board->Download(a, b); }
  int32_t DownloadVPP(const char* f) override { return m_board->DownloadVPP(f); }
  int32_t Reset() override { return m_board->Reset(); }
  int32_t IOCancel() override { return m_board->IOCancel(); }
  int32_t SetRTParam(const SqvEncParam* p, uint32_t v) override { return m_board->SetRTParam(p, v); }

 protected:
  std::unique_ptr<BoardDevice> m_board;
};

/// Refuses every video field: the send thread fails on its first frame. It refuses only once the application has
/// taken every raw video block and waits for a free one, so that the failure finds it waiting.
class VideoRefusingBoard : public ForwardingBoard {
 public:
  using ForwardingBoard::ForwardingBoard;
  int32_t PutVideo(const void*, uint32_t) override {
    (void)qv::test::WaitUntil(ApplicationWaits);
    return -16210;
  }

  /// The job and the thread that adds its packets, made known by the test before it adds the first one.
  static inline std::atomic<CEncObject*> job{nullptr};
  static inline std::atomic<pid_t> application{0};

 private:
  /// No raw video block is free (the free event is reset only after a look found none) and the application's
  /// thread sleeps: it waits in its add for a free block.
  static bool ApplicationWaits() {
    CEncObject* object = job.load();
    CRawFIFO* raw = object ? object->Status()->Fifo().pRawFIFO.load() : nullptr;
    qv::sys::Event* free = nullptr;
    return raw && raw->GetVideoFreeEvent(&free) == 0 && free && !free->IsSet() &&
           qv::test::IsThreadBlocked(application.load());
  }
};

/// After its first `reads` reads, the board either completes each further read with no bytes, or never answers it
/// (its production has stopped).
class ReceiveFaultBoard : public ForwardingBoard {
 public:
  enum class Fault { kZeroBytes, kSilent };
  ReceiveFaultBoard(std::unique_ptr<BoardDevice> board, Fault fault, int reads)
      : ForwardingBoard(std::move(board)), m_fault(fault), m_left(reads) {}
  int32_t Receive(CEncodeBlock* b, EncodeBlockControl* c) override {
    if (m_left-- > 0) return m_board->Receive(b, c);
    if (m_fault == Fault::kZeroBytes) {
      qv::sys::OVERLAPPED* ov = &c->overlapped;
      auto routine = c->pCompletion;
      (void)qv::sys::PostCompletion(qv::sys::CurrentThreadId(), [routine, ov] { routine(0, 0, ov); });
    }
    return 0;
  }
  int32_t GetError(uint32_t* e) override {
    *e = 0x0BAD;
    return 0;
  }

 private:
  const Fault m_fault;
  std::atomic<int> m_left;
};

/// The fixture with the board opener replaced by `Wrap`.
class WrappedBoardTest : public EncodeLifecycleTest {
 protected:
  void SetUp() override {
    qv::manager::SetBoardDeviceOpener([this](uint32_t kind, uint32_t qvid, std::unique_ptr<BoardDevice>* out) {
      std::unique_ptr<BoardDevice> board;
      int32_t rc = qv::manager::OpenBoardDevice(kind, qvid, &board);
      if (rc == 0) *out = Wrap(std::move(board));
      return rc;
    });
    EncodeLifecycleTest::SetUp();
  }
  void TearDown() override {
    EncodeLifecycleTest::TearDown();
    qv::manager::SetBoardDeviceOpener(nullptr);
  }
  virtual std::unique_ptr<BoardDevice> Wrap(std::unique_ptr<BoardDevice> board) = 0;
};

class FailingSendTest : public WrappedBoardTest {
 protected:
  std::unique_ptr<BoardDevice> Wrap(std::unique_ptr<BoardDevice> board) override {
    VideoRefusingBoard::job = nullptr;
    return std::make_unique<VideoRefusingBoard>(std::move(board));
  }
};

/// Counts what is sent to the board.
class CountingBoard : public ForwardingBoard {
 public:
  using ForwardingBoard::ForwardingBoard;
  int32_t PutAudio(const void* d, uint32_t n) override {
    ++sent;
    return m_board->PutAudio(d, n);
  }
  int32_t PutVideo(const void* d, uint32_t n) override {
    ++sent;
    return m_board->PutVideo(d, n);
  }
  static inline std::atomic<int> sent{0};
};

class CountingBoardTest : public WrappedBoardTest {
 protected:
  std::unique_ptr<BoardDevice> Wrap(std::unique_ptr<BoardDevice> board) override {
    CountingBoard::sent = 0;
    return std::make_unique<CountingBoard>(std::move(board));
  }
};

// LPCM alone never goes through the board: the samples go from the raw FIFO to the WAV file and the job ends.
TEST_P(CountingBoardTest, LpcmOnlyOfflineJobSendsNothingToTheBoard) {
  SqvEncCondition cond = Offline(0x0010);
  cond.off.encParam.pcmParam.fuwQuantization = 1;
  cond.off.encParam.pcmParam.fuwChannelConfig = 2;
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  std::vector<uint8_t> pcm(1536 * 4, 0x01);  // one frame of 1536 stereo 16-bit samples
  uint16_t request = 0;
  SqvStatus status{};
  uint32_t sentBytes = 0;
  for (int i = 0; i <= 5; ++i) {
    SqvPacket packet{};
    packet.fudwType = 0x10000;
    if (i < 5) {
      packet.udwByteOfData = static_cast<uint32_t>(pcm.size());
      packet.pData = pcm.data();
      sentBytes += packet.udwByteOfData;
    }
    ASSERT_EQ(0, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr)) << i;
  }
  SqvStatus final{};
  EXPECT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_EQ(0, final.dwErrorCode);
  EXPECT_EQ(0, CountingBoard::sent.load());
  std::ifstream wav(m_audio, std::ios::binary | std::ios::ate);
  ASSERT_TRUE(wav.good());
  EXPECT_EQ(44 + sentBytes, static_cast<uint64_t>(wav.tellg()));
}

/// The receive thread's wait, shortened for the cases that end with its time-out.
constexpr uint32_t kShortWorkerEventMs = 300;

template <ReceiveFaultBoard::Fault kFault>
class ReceiveFaultTest : public WrappedBoardTest {
 protected:
  uint32_t WorkerEventMs() const override {
    return kFault == ReceiveFaultBoard::Fault::kSilent ? kShortWorkerEventMs : WrappedBoardTest::WorkerEventMs();
  }
  std::unique_ptr<BoardDevice> Wrap(std::unique_ptr<BoardDevice> board) override {
    // Enough reads for the standby block and a few encoded ones.
    return std::make_unique<ReceiveFaultBoard>(std::move(board), kFault, 12);
  }
};
using SilentBoardTest = ReceiveFaultTest<ReceiveFaultBoard::Fault::kSilent>;
using ZeroBytesBoardTest = ReceiveFaultTest<ReceiveFaultBoard::Fault::kZeroBytes>;

// A board whose production stops leaves the receive thread waiting: after its (shortened) wait the job ends with
// -31642; standby blocks would have kept it awake, so the fault comes only once the board stops answering.
TEST_P(SilentBoardTest, EndsTheRealtimeJob) { ExpectRealtimeJobEndsWith(-31642, 1, -31642); }

// A read completed with no bytes is the board's error, module 3, with the driver's error as the detail.
TEST_P(ZeroBytesBoardTest, EndsTheRealtimeJob) { ExpectRealtimeJobEndsWith(-15201, 3, 0x0BAD); }

/// Refuses one board action, as a driver that cannot set it does.
class ActionRefusingBoard : public ForwardingBoard {
 public:
  using ForwardingBoard::ForwardingBoard;
  int32_t Action(uint32_t a) override { return a == refused.load() ? -16204 : m_board->Action(a); }
  static inline std::atomic<uint32_t> refused{0};
};

class ActionRefusingTest : public WrappedBoardTest {
 protected:
  std::unique_ptr<BoardDevice> Wrap(std::unique_ptr<BoardDevice> board) override {
    return std::make_unique<ActionRefusingBoard>(std::move(board));
  }
  void TearDown() override {
    WrappedBoardTest::TearDown();
    ActionRefusingBoard::refused = 0;
  }
};

// An off-line start that the board refuses records the refusal as the job's error before it waits for the send
// thread: the send and receive threads see it at their next wait and end, so the creation fails soon with the
// board's code and leaves no thread running. (Unrecorded, the send thread would wait for packets until the end
// wait ran out.)
TEST_P(ActionRefusingTest, RefusedOfflineStartEndsTheJobsThreads) {
  qv::sys::Timeouts t = qv::sys::CurrentTimeouts();
  t.threadEndMs = 20'000;
  qv::sys::ScopedTimeouts longEndWait(t);
  struct Case {
    const char* name;
    uint32_t action;
  } const cases[] = {{"standby refused", qvmanSTANDBY}, {"start refused", qvmanSTART}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ActionRefusingBoard::refused = c.action;
    const size_t keptBefore = qv::manager::KeptEncObjects();
    SqvEncCondition cond = Offline(0x0001 | 0x0040);
    HEOBJ obj = reinterpret_cast<HEOBJ>(1);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-16204, qvCreateEncObject(m_hqv, &cond, &obj));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(t.threadEndMs));
    EXPECT_EQ(nullptr, obj);
    EXPECT_EQ(keptBefore, qv::manager::KeptEncObjects()) << "a thread of the job runs on";
  }
}

// The send thread's error end leaves the raw FIFO to the job: an application thread still adding packets (or
// waiting for a free block) gets the job's error, never a freed FIFO.
TEST_P(FailingSendTest, PacketsAfterTheSendThreadFailedGetTheJobsError) {
  SqvEncCondition cond = Offline(0x0001);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  VideoRefusingBoard::application = qv::test::KernelThreadId();
  VideoRefusingBoard::job = reinterpret_cast<CEncObject*>(obj);
  std::vector<uint8_t> frame(16 * 16 * 2, 0x80);
  SqvPacket packet{};
  packet.fudwType = 2;
  packet.udwByteOfData = static_cast<uint32_t>(frame.size());
  packet.pData = frame.data();
  uint16_t request = 0;
  SqvStatus status{};
  int32_t rc = 0;
  for (int i = 0; i < 40 && rc == 0; ++i) rc = qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr);
  EXPECT_NE(0, rc) << "the job's failure reaches the application";
  EXPECT_NE(0, qvAddPacketOFFEnc(obj, &packet, &request, &status, nullptr));
  VideoRefusingBoard::job = nullptr;  // the board has refused: the job goes now
  SqvStatus final{};
  (void)qvEndEnc(obj, &final);
  EXPECT_EQ(-16210, final.dwErrorCode) << "the board's refusal is the job's first error";
}

/// Stops the receive thread, once armed, in its cancel of the reads: after its last read, before it frees the encode
/// FIFO. It goes on when the test releases it.
class CancelHoldingBoard : public ForwardingBoard {
 public:
  using ForwardingBoard::ForwardingBoard;
  int32_t IOCancel() override {
    if (armed.exchange(false)) {
      receiveThread = qv::sys::CurrentThreadId();
      held.Set();
      (void)release.Wait(static_cast<uint32_t>(qv::test::kWaitLimit.count()));
    }
    return m_board->IOCancel();
  }
  static inline std::atomic<bool> armed{false};
  static inline std::atomic<uint32_t> receiveThread{0};
  static inline qv::sys::Event held{true, false};
  static inline qv::sys::Event release{true, false};
};

class EndRaceTest : public WrappedBoardTest {
 protected:
  std::unique_ptr<BoardDevice> Wrap(std::unique_ptr<BoardDevice> board) override {
    CancelHoldingBoard::armed = false;
    CancelHoldingBoard::held.Reset();
    CancelHoldingBoard::release.Reset();
    return std::make_unique<CancelHoldingBoard>(std::move(board));
  }

  /// Runs on every thread that takes the encode FIFO; on the ending thread it lets the receive thread go on and
  /// waits until that thread has freed the FIFO (its end state), or waits for the end's hold to do so.
  static void WhileTheEndHoldsTheFIFO() {
    if (qv::sys::CurrentThreadId() != endingThread.load()) return;
    CancelHoldingBoard::release.Set();
    receiveWentOn = qv::test::WaitUntil([] {
      CEncStatus* status = job.load()->Status();
      return status->GetThreadStat(RECEIVE_TH_SLOT) == TH_STAT_END ||
             (!status->Fifo().pEncodeFIFO.Get() && qv::sys::IsThreadWaiting(CancelHoldingBoard::receiveThread));
    });
  }
  static inline std::atomic<uint32_t> endingThread{0};
  static inline std::atomic<CEncObject*> job{nullptr};
  static inline std::atomic<bool> receiveWentOn{false};
};

// The end of an off-line job marks the media ended in the encode FIFO while the receive thread, past its last read,
// is about to free that FIFO: the receive thread goes on while the end holds the FIFO, and frees it only after the
// end's use (freed at once, the end would write into freed memory).
TEST_P(EndRaceTest, TheReceiveThreadFreesTheEncodeFIFOOnlyAfterTheEndsUse) {
  SqvEncCondition cond = Offline(0x0001);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  CancelHoldingBoard::armed = true;
  FeedOfflineJob(obj, kQvOutVideoES, 2);
  ASSERT_EQ(qv::sys::kWaitObject0,
            CancelHoldingBoard::held.Wait(static_cast<uint32_t>(qv::test::kWaitLimit.count())));
  auto* object = reinterpret_cast<CEncObject*>(obj);
  ASSERT_NE(nullptr, object->Status()->Fifo().pEncodeFIFO.Get()) << "the receive thread still has its FIFO";
  job = object;
  endingThread = qv::sys::CurrentThreadId();
  object->Status()->Fifo().pEncodeFIFO.SetTakeHook(&WhileTheEndHoldsTheFIFO);
  SqvStatus final{};
  EXPECT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_TRUE(receiveWentOn) << "the receive thread did not come to free the FIFO while the end held it";
  EXPECT_EQ(0, final.dwErrorCode);
  job = nullptr;
  endingThread = 0;
}

/// The board model raises its failure flag (HF5) once it has written a few blocks of the encode.
class FailingBoardTest : public EncodeLifecycleTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.boardKeys = "FailAfterBlocks=4\n";
    return setup;
  }
};

// The driver ends the reads posted with the board when the board fails: they complete with no data, and the job
// ends with -15201, the board's module, and the driver's error word as the detail: the board's error word, which
// the driver fetches with 'E' and marks as the board's with bit 16.
TEST_P(FailingBoardTest, EndsTheJobWithTheDriversError) {
  constexpr int32_t kDriverError = 0x10000 | qv::board::kBoardErrInjected;
  ExpectRealtimeJobEndsWith(-15201, 3, kDriverError);
  char line[64];
  std::snprintf(line, sizeof line, "Error DMA Data : DriverErrorCode %08x\n", kDriverError);
  EXPECT_TRUE(Logged(line)) << Log();
}

/// A board that fails during the encode, by one of the board model's fault knobs, with the workers' wait for their
/// events an hour long: the job ends after the failure without any thread waiting out that time-out, so a case
/// that returns at all has ended by the failure's handshake.
class BoardFaultEndTest : public EncodeLifecycleTest {
 protected:
  uint32_t WorkerEventMs() const override { return 3'600'000; }
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.boardKeys = m_keys;
    return setup;
  }
  std::string m_keys;
};

class FailureEndTest : public BoardFaultEndTest {
 protected:
  FailureEndTest() { m_keys = "FailAfterBlocks=4\n"; }
};
class ResetRequestEndTest : public BoardFaultEndTest {
 protected:
  ResetRequestEndTest() { m_keys = "ResetAfterBlocks=4\n"; }
};
class StuckLineEndTest : public BoardFaultEndTest {
 protected:
  StuckLineEndTest() { m_keys = "StuckAfterBlocks=4\n"; }
};
/// The storm's interrupts come back to back; no DPC runs between them, so the driver's storm guard sees them all.
class InterruptStormEndTest : public BoardFaultEndTest {
 protected:
  InterruptStormEndTest() { m_keys = "StormAfterBlocks=4\n"; }
};

/// The driver's word for reads that a reset of the DSP ended: the status it ended them with.
constexpr int32_t kHardwareError = static_cast<int32_t>(0xC00000C2);  // STATUS_ADAPTER_HARDWARE_ERROR

TEST_P(FailureEndTest, EndsAtOnce) { ExpectRealtimeJobEndsWith(-15201, 3, 0x10000 | qv::board::kBoardErrInjected); }
TEST_P(ResetRequestEndTest, EndsAtOnce) { ExpectRealtimeJobEndsWith(-15201, 3, kHardwareError); }
TEST_P(StuckLineEndTest, EndsAtOnce) { ExpectRealtimeJobEndsWith(-15201, 3, kHardwareError); }
TEST_P(InterruptStormEndTest, EndsAtOnce) { ExpectRealtimeJobEndsWith(-15201, 3, kHardwareError); }

/// The board model asks for a reset (HF4) once it has written a few blocks of the encode; the reset makes it forget
/// the reads it held.
class ResettingBoardTest : public EncodeLifecycleTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.boardKeys = "ResetAfterBlocks=4\n";
    return setup;
  }
};

// The driver ends the reads the reset lost with the hardware error, so the job ends with -15201 from the board's
// module instead of waiting for blocks that never come.
TEST_P(ResettingBoardTest, EndsTheJobWithTheHardwareError) { ExpectRealtimeJobEndsWith(-15201, 3, kHardwareError); }

/// The board model's encode never moves on: manual pacing, and nothing advances it.
class StalledBoardTest : public EncodeLifecycleTest {
 protected:
  uint32_t WorkerEventMs() const override { return kShortWorkerEventMs; }
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.pacing = "manual";
    return setup;
  }
};

// Not even a standby block comes: the standby wait gives up, and once started the job's receive thread ends it
// with its time-out.
TEST_P(StalledBoardTest, EndsTheJobWithTheReceiveTimeOut) { ExpectRealtimeJobEndsWith(-31642, 1, -31642); }

INSTANTIATE_TEST_SUITE_P(Boards, EncodeLifecycleTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Boards, TracedLifecycleTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Boards, CountingBoardTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Boards, SilentBoardTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Boards, ZeroBytesBoardTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Boards, ActionRefusingTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Boards, FailingSendTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Boards, EndRaceTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);

// The board's own faults are the board model's: the simulated board shows its faults through the wrappers above.
INSTANTIATE_TEST_SUITE_P(Driver, FailingBoardTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, FailureEndTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, ResetRequestEndTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, StuckLineEndTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, InterruptStormEndTest, ::testing::Values(BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, ResettingBoardTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, StalledBoardTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);

}  // namespace
