// Encode jobs through the exports on the simulated board: creation, standby, start, the receive thread's reads,
// status and report, packets of an off-line job, and the end.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "manager/BoardDevice.h"
#include "manager/CEncObject.h"
#include "manager/DummyBoard.h"
#include "manager/EncThreads.h"
#include "manager/include/QvMpgMan.h"
#include "platform/sys/Event.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/tests/TestRoot.h"
#include "stream/CEncodeFIFO.h"

namespace {

using qv::manager::StreamProcedure;

constexpr const char kDummyKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99\\DummyBoard";

int32_t AreaOf(CEncodeBlock* block, uint32_t medium, uint32_t* size, uint8_t** data, uint32_t* end) {
  if (medium == EFIFO_AUDIO) return block->GetAudioArea(size, data, end);
  if (medium == EFIFO_VIDEO) return block->GetVideoArea(size, data, end);
  return block->GetPictureArea(size, data, end);
}

// One reader of the encode FIFO, standing on the block it has not dismissed yet.
int32_t ReadMedium(CEncStatus* status, CEncodeFIFO* fifo, uint32_t medium, uint32_t* bytes) {
  qv::sys::Event* readEvent = nullptr;
  if (int32_t rc = fifo->GetAddEvent(&readEvent); rc != 0) return rc;
  for (uint32_t started = 0; fifo->GetStartFlag(&started), !started;) {
    if (status->ErrorCode() < 0) return 0;
    (void)readEvent->Wait(5);
  }
  CEncodeBlock* current = nullptr;
  uint8_t* piece = nullptr;
  uint32_t pieceSize = 0;
  for (;;) {
    CEncodeBlock* next = nullptr;
    int32_t rc = fifo->GetNextBlock(current, &next, medium);
    uint16_t state = 0;
    if (rc == 0 && next) (void)fifo->GetBlockState(next, &state);
    if (rc == kEncodeFifoNothingYet || (rc == 0 && next && state != kEncodeBlockFilled)) {
      if (status->ErrorCode() < 0) return 0;
      (void)readEvent->Wait(5);
      continue;
    }
    if (rc != 0 || !next) return rc != 0 ? rc : -1;
    if (current && (rc = fifo->DismissBlock(current, piece, pieceSize, medium)) != 0) return rc;
    uint32_t end = 0;
    if ((rc = AreaOf(next, medium, &pieceSize, &piece, &end)) != 0) return rc;
    *bytes += pieceSize;
    current = next;
    if (end) return fifo->DismissBlock(current, piece, pieceSize, medium);
  }
}

std::atomic<uint32_t> g_drainedBytes{0};

// A stream thread that takes every medium out of the encode FIFO and throws it away, in place of the output
// formats' threads.
int32_t DrainStream(CEncObject* object) {
  CEncStatus* status = object->Status();
  CEncodeFIFO* fifo = status->Fifo().pEncodeFIFO.load();
  status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_STANDBY);
  status->GetInitFinishEvent(STREAM_TH_SLOT)->Set();
  const uint32_t media[3] = {EFIFO_AUDIO, EFIFO_VIDEO, EFIFO_PICTURE};
  int32_t results[3] = {};
  uint32_t bytes[3] = {};
  std::thread readers[3];
  for (int i = 0; i < 3; ++i)
    readers[i] = std::thread([&, i] { results[i] = ReadMedium(status, fifo, media[i], &bytes[i]); });
  for (auto& r : readers) r.join();
  g_drainedBytes += bytes[0] + bytes[1] + bytes[2];
  fifo->SetReadStatus(0);
  for (int32_t rc : results) {
    if (rc != 0) {
      status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
      return rc;
    }
  }
  status->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
  return 0;
}

class EncodeLifecycleTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    qv::sys::Timeouts t;
    t.workerEventMs = 300;
    t.standbyPollMs = 10;
    t.offlineStartSettleMs = 10;
    t.lpcmOnlySendPauseMs = 10;
    t.sendPacingMs = 1;
    t.rawFreeBlockMs = 2000;
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(t);
    qv::sys::RegKey key;
    ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, kDummyKey, 0));
    ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "EncodeTime", 5));
    qv::sys::RegKey count;
    ASSERT_EQ(0, count.Create(qv::sys::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\QvMpg\\Parameters",
                              qv::sys::REG_OPTION_VOLATILE));
    ASSERT_EQ(0, qv::sys::RegSetDword(count.Get(), "NumOfCard", 1));
    qv::manager::SetStreamProcedure(StreamProcedure::kESFormat, DrainStream);
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    SqvInitQV open{};
    std::strcpy(open.szDownloadMode, "MPEG2");
    open.param.system.wNumOfTransBufInit = 4;
    open.param.system.wNumOfTransBufMax = 16;
    ASSERT_EQ(0, qvOpenQV(&open, nullptr, &m_hqv));
  }
  void TearDown() override {
    if (m_hqv) (void)qvCloseQV(m_hqv);
    (void)qvExitManager();
    qv::manager::SetStreamProcedure(StreamProcedure::kESFormat, nullptr);
  }

  static SqvEncCondition Realtime(uint32_t startMethod, uint16_t outFormat = 0x0001) {
    SqvEncCondition c{};
    c.fuwMethod = kQvMethodRealtime;
    std::strcpy(c.rt.szDownloadMode, "MPEG2");
    c.rt.fuwOutFormat = outFormat;
    c.rt.fuwOutType = 2;
    c.rt.pOut[0] = const_cast<char*>("video.m2v");
    c.rt.rencMethod.fudwMethod = startMethod;
    return c;
  }
  static SqvEncCondition Offline(uint16_t outFormat) {
    SqvEncCondition c{};
    c.fuwMethod = kQvMethodOffline;
    std::strcpy(c.off.szDownloadMode, "MPEG2");
    c.off.fuwOutFormat = outFormat;
    c.off.fuwOutType = 2;
    c.off.pOut[0] = const_cast<char*>("video.m2v");
    c.off.pOut[1] = const_cast<char*>("audio.pcm");
    c.off.videoInfo.udwFramePer10000Second = 299700;
    c.off.videoInfo.fuwPixelType = 2;
    c.off.videoInfo.wNumPixelOfLine = 16;
    c.off.videoInfo.wNumLine = 8;
    c.off.videoInfo.wByteOfLineAlign = 32;
    c.off.videoInfo.fuwFieldType = 1;
    c.off.audioInfo.udwSamplePerSec = 48000;
    c.off.audioInfo.wNumChannel = 2;
    c.off.audioInfo.wBitPerSample = 16;
    return c;
  }

  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  HQV m_hqv = nullptr;
};

TEST_F(EncodeLifecycleTest, RealtimeJobRunsThroughTheReceiveThreadAndEnds) {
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
  for (int i = 0; i < 3000; ++i) {
    ASSERT_EQ(0, qvReadReport(obj, &report));
    ASSERT_EQ(0, qvReadEncStatus(obj, &running, nullptr));
    if (report.udwVideoFramesLow >= 5 && report.udwAudioFramesLow >= 5 && running.udwALeftPeak > 0) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_GE(report.udwVideoFramesLow, 5u);
  EXPECT_GE(report.udwAudioFramesLow, 5u);
  EXPECT_EQ(64u * 1024, report.udwBufferSize);
  EXPECT_EQ(report.udwOccupied, report.udwOccupiedBlocks + 2);
  EXPECT_EQ(1, running.dwErrorCode);
  EXPECT_GT(running.udwALeftPeak, 0u);

  SqvAdjustParam gain{};
  gain.wAudioInputADGain = 3;
  SqvAdjustParam gainOut{};
  EXPECT_EQ(0, qvSetAdjustParam(obj, &gain, &gainOut));
  EXPECT_EQ(3, gainOut.wAudioInputADGain);

  uint32_t drainedBefore = g_drainedBytes.load();
  SqvStatus final{};
  ASSERT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_EQ(0, final.dwErrorCode);
  EXPECT_GT(g_drainedBytes.load(), drainedBefore);
  EXPECT_EQ(-31185, qvEndEnc(obj, nullptr));
  EXPECT_EQ(-31185, qvReadEncStatus(obj, nullptr, &encoding));
}

TEST_F(EncodeLifecycleTest, StartMethodsAndEndWithoutStatus) {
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

TEST_F(EncodeLifecycleTest, OutputsWithoutAStreamThreadAreRefused) {
  struct Case {
    const char* name;
    uint16_t outFormat;
    uint16_t outType;
    int32_t expected;
  } const cases[] = {
      {"program stream not built", 0x4000 | 0x0001, 2, qv::manager::kErrStreamFormat},
      {"no output format", 0, 2, qv::manager::kErrStreamFormat},
      {"output type 0", 0x0001, 0, qv::manager::kErrStreamOutType},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SqvEncCondition cond = Realtime(0, c.outFormat);
    cond.rt.fuwOutType = c.outType;
    HEOBJ obj = reinterpret_cast<HEOBJ>(1);
    EXPECT_EQ(c.expected, qvCreateEncObject(m_hqv, &cond, &obj));
    EXPECT_EQ(nullptr, obj);
  }
  // Four refusals did not use up the encoder slots.
  SqvEncCondition ok = Realtime(5);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &ok, &obj));
  EXPECT_EQ(0, qvEndEnc(obj, nullptr));
}

TEST_F(EncodeLifecycleTest, OfflineJobTakesPacketsUntilBothMediaEnd) {
  SqvEncCondition cond = Offline(0x0001 | 0x0040);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  std::vector<uint8_t> frame(16 * 8 * 2, 0x80);
  std::vector<uint8_t> pcm(1152 * 4, 0x01);
  uint16_t request = 0;
  SqvStatus status{};
  uint32_t encoding = 0;
  int videoLeft = 6;
  int audioLeft = 6;
  bool videoEnded = false;
  bool audioEnded = false;
  for (int i = 0; i < 100 && !(videoEnded && audioEnded); ++i) {
    bool video = request != 2 ? !videoEnded : audioEnded;
    SqvPacket packet{};
    packet.fudwType = video ? 2u : 0x10000u;  // YUV frames in the board's layout
    if (video) {
      if (videoLeft-- > 0) {
        packet.udwByteOfData = static_cast<uint32_t>(frame.size());
        packet.pData = frame.data();
      } else {
        videoEnded = true;
      }
    } else {
      if (audioLeft-- > 0) {
        packet.udwByteOfData = static_cast<uint32_t>(pcm.size());
        packet.pData = pcm.data();
      } else {
        audioEnded = true;
      }
    }
    ASSERT_EQ(0, qvAddPacketOFFEnc(obj, &packet, &request, &status, &encoding)) << i;
  }
  EXPECT_TRUE(videoEnded && audioEnded);
  SqvStatus final{};
  EXPECT_EQ(0, qvEndEnc(obj, &final));
  EXPECT_EQ(0, final.dwErrorCode);
}

TEST_F(EncodeLifecycleTest, PacketOfUnknownTypeStaysTheJobsError) {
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


/// The simulated board, except that it refuses every video field: the send thread fails on its first frame.
class VideoRefusingBoard : public BoardDevice {
 public:
  explicit VideoRefusingBoard(std::unique_ptr<BoardDevice> board) : m_board(std::move(board)) {}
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
  // Slow to refuse, so that the application has filled every raw block and waits for a free one meanwhile.
  int32_t PutVideo(const void*, uint32_t) override {
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    return -16210;
  }
  int32_t Download(const char* a, const char* b) override { return m_board->Download(a, b); }
  int32_t DownloadVPP(const char* f) override { return m_board->DownloadVPP(f); }
  int32_t Reset() override { return m_board->Reset(); }
  int32_t IOCancel() override { return m_board->IOCancel(); }
  int32_t SetRTParam(const SqvEncParam* p, uint32_t v) override { return m_board->SetRTParam(p, v); }

 private:
  std::unique_ptr<BoardDevice> m_board;
};

class FailingSendTest : public EncodeLifecycleTest {
 protected:
  void SetUp() override {
    qv::manager::SetBoardDeviceOpener([](uint32_t, uint32_t qvid, std::unique_ptr<BoardDevice>* out) {
      std::unique_ptr<BoardDevice> board;
      int32_t rc = qv::manager::OpenSimulatedBoardDevice(qvid, &board);
      if (rc == 0) *out = std::make_unique<VideoRefusingBoard>(std::move(board));
      return rc;
    });
    EncodeLifecycleTest::SetUp();
  }
  void TearDown() override {
    EncodeLifecycleTest::TearDown();
    qv::manager::SetBoardDeviceOpener(nullptr);
  }
};

// The send thread's error end leaves the raw FIFO to the job: an application thread still adding packets (or
// waiting for a free block) gets the job's error, never a freed FIFO.
TEST_F(FailingSendTest, PacketsAfterTheSendThreadFailedGetTheJobsError) {
  SqvEncCondition cond = Offline(0x0001);
  HEOBJ obj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(m_hqv, &cond, &obj));
  std::vector<uint8_t> frame(16 * 8 * 2, 0x80);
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
  SqvStatus final{};
  (void)qvEndEnc(obj, &final);
  EXPECT_EQ(-16210, final.dwErrorCode) << "the board's refusal is the job's first error";
}

}  // namespace
