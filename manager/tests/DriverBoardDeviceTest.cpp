// The board device layer over the driver and the board model, in the process as the library composes them: each
// qv23Enc* operation reaches the board through the driver's device, and what it sends is what the board holds.
// (Only the real board has a device; the simulated board's answers are the suites of both boards'.)

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "QvMpgMan.h"
#include "ManagerBoardTest.h"
#include "driver/QvMpgIoctl.h"
#include "manager/Download.h"
#include "manager/EntryPointRegistry.h"
#include "manager/RealBoardDevice.h"
#include "platform/board/BoardStatus.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/NtDefs.h"
#include "platform/sys/Completion.h"
#include "platform/sys/Timeouts.h"
#include "stream/fifo/CEncodeBlock.h"
#include "stream/fifo/SqvDMAInfo.h"
#include "tests/support/Wait.h"

namespace {

using qv::manager::JobDescriptor;
using qv::test::BoardKind;
namespace sys = qv::sys;

constexpr uint32_t kBlockBytes = 64 * 1024;  // what the board's receive buffer allows

/// The device layer on board 0 of the case's machine, opened through the library's composition.
class DriverBoardDeviceTest : public qv::test::ManagerBoardTest {
 protected:
  DriverBoardDeviceTest() : ManagerBoardTest("print all") {}

  void SetUp() override {
    m_timeouts = std::make_unique<sys::ScopedTimeouts>(qv::test::BoardTimeouts());
    ASSERT_NO_FATAL_FAILURE(ManagerBoardTest::SetUp());
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));  // the library registers the driver and the board model
    ASSERT_EQ(0, qv23EncOpen(&m_handle, 0));
    // The board starts blank: it takes the mode's firmware, as an open of the board does.
    if (TakesFirmware()) {
      ASSERT_EQ(0, qv23EncDownload(m_handle, "power on", qv::test::DownloadMode())) << Log();
    }
    ClearLog();
  }
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(0, qv23EncClose(m_handle));
    }
    ManagerBoardTest::TearDown();
  }

  /// Whether the board takes its firmware before the case; a blank board answers every command but encodes nothing.
  virtual bool TakesFirmware() const { return true; }

  /// One of the firmware's counters ('f'): 3 video bytes, 4 audio bytes, 6 dummy video fields, 7 dummy audio
  /// frames received.
  uint32_t Counter(uint32_t number) {
    uint32_t value = 0;
    EXPECT_EQ(1, qv23EncIoControl(m_handle->hDevice, KAICTRL_CMD_f, &number, sizeof number, &value, sizeof value));
    return value;
  }

  std::unique_ptr<sys::ScopedTimeouts> m_timeouts;
  Sqv23Handle* m_handle = nullptr;
};

/// An encode block as the receive thread offers one, and what its completion saw.
struct Read {
  Read() {
    EXPECT_EQ(0, block.Alloc(kBlockBytes));
    uint32_t size = 0;
    EXPECT_EQ(0, block.GetControl(&size, &control));
    control->pBlock = &block;
    control->pCompletion = Done;
    Live().push_back(this);
  }
  ~Read() { std::erase(Live(), this); }
  Read(const Read&) = delete;
  Read& operator=(const Read&) = delete;

  SqvDMAInfo Header() const {
    uint32_t size = 0;
    uint8_t* dma = nullptr;
    EXPECT_EQ(0, block.GetDMAArea(&size, &dma));
    return SqvDMAInfo::Read(dma);
  }

  static void Done(uint32_t error, uint32_t bytes, sys::OVERLAPPED* overlapped) {
    const EncodeBlockControl* done = EncodeBlockControl::FromOverlapped(overlapped);
    for (Read* read : Live()) {
      if (read->control != done) continue;
      read->error = error;
      read->bytes = bytes;
      read->thread = sys::CurrentThreadId();
      ++read->completions;
    }
  }
  // The reads of the test, which their completions look through; only the test's thread touches it.
  static std::vector<Read*>& Live() {
    static std::vector<Read*> reads;
    return reads;
  }

  CEncodeBlock block;
  EncodeBlockControl* control = nullptr;
  uint32_t error = 0;
  uint32_t bytes = 0;
  uint32_t thread = 0;
  int completions = 0;
};

/// Starts a read into `read` and waits alertably, on this thread, until its completion has run.
void ReadBlock(Sqv23Handle* handle, Read& read) {
  const int before = read.completions;
  ASSERT_EQ(0, qv23EncReceive(handle, &read.block, read.control));
  EXPECT_EQ(before, read.completions) << "a completion runs only in its thread's alertable wait";
  const auto limit = static_cast<uint32_t>(qv::test::kWaitLimit.count());
  ASSERT_EQ(sys::kWaitIoCompletion, sys::SleepEx(limit, true)) << "no block came";
  ASSERT_EQ(before + 1, read.completions);
  EXPECT_EQ(sys::CurrentThreadId(), read.thread);
}

TEST_P(DriverBoardDeviceTest, OpenIsExclusive) {
  Sqv23Handle* second = reinterpret_cast<Sqv23Handle*>(uintptr_t{1});
  EXPECT_EQ(-16224, qv23EncOpen(&second, 0)) << "the device is not shared";
  EXPECT_EQ(nullptr, second);
  EXPECT_TRUE(Logged("# Error: -16224 : QV-540/760 Device [\\\\.\\QvMpg0] not found E")) << Log();
  EXPECT_EQ(-16224, qv23EncOpen(&second, 1)) << "the machine has one board";
  EXPECT_EQ(0, qv23EncClose(m_handle));
  m_handle = nullptr;
  EXPECT_TRUE(Logged("QV-540/760 close ok\n"));
  ASSERT_EQ(0, qv23EncOpen(&m_handle, 0)) << "closed, the board opens again";
  EXPECT_TRUE(Logged("QV-540/760 Device [\\\\.\\QvMpg0] open ok\n"));
}

/// A board with devices, a second SRAM bank, another AIF revision and a larger receive buffer.
class DescribedBoardTest : public DriverBoardDeviceTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.boardKeys =
        "AudioDevices=connect, digital\nVideoDevices=connect, svideo, component\nAIFRevision=2\nSRAM=2\n"
        "ReceiveBufferKB=96\n";
    return setup;
  }
};

TEST_P(DescribedBoardTest, IdentityInformationAndVersion) {
  uint32_t boardId = 0, funcId = 0;
  ASSERT_EQ(0, qv23EncGetID(m_handle, &boardId, &funcId));
  EXPECT_EQ(qv::test::kBoardId, boardId);
  EXPECT_EQ(qv::test::kFunctionId, funcId);

  SqvQVInfo info;
  std::memset(&info, 0xEE, sizeof info);
  ASSERT_EQ(0, qv23EncGetInfo(m_handle, &info));
  struct Field {
    const char* name;
    uint32_t value;
    uint32_t expected;
  } const fields[] = {
      {"udwAudioDevConnect", info.udwAudioDevConnect, 1},
      {"udwAudioDigitalIn", info.udwAudioDigitalIn, 1},
      {"udwAudioAnalogIn", info.udwAudioAnalogIn, 0},
      {"udwVideoDevConnect", info.udwVideoDevConnect, 1},
      {"udwVideoD1", info.udwVideoD1, 0},
      {"udwVideoSVideo", info.udwVideoSVideo, 1},
      {"udwVideoComposite", info.udwVideoComposite, 0},
      {"udwVideoComponentMode", info.udwVideoComponentMode, 0},
      {"udwVideoComponent", info.udwVideoComponent, 1},
      {"udwAIFBoardRevision", info.udwAIFBoardRevision, 2},
      {"udwBoardType", info.udwBoardType, 1},
      {"udwTcInputInfo", info.udwTcInputInfo, 0},
      {"udwKByteOfMaxReceiveBuffer", info.udwKByteOfMaxReceiveBuffer, 96},
      // The programs' versions, 1.0 each: the video DSP's, the control and audio coder's (both the ADSP
      // program), and the host interface in the DSP's boot ROM.
      {"udwC50MajorVersion", info.udwC50MajorVersion, 1},
      {"udwC50MinorVersion", info.udwC50MinorVersion, 0},
      {"udwCtrlMajorVersion", info.udwCtrlMajorVersion, 1},
      {"udwAencMajorVersion", info.udwAencMajorVersion, 1},
      {"udwPciMajorVersion", info.udwPciMajorVersion, 1},
      {"udwAudioStatus", info.udwAudioStatus, 0},
      {"udwVideoFramesLow", info.udwVideoFramesLow, 0},
      {"udwType", info.udwType, qv::test::kFunctionId},
      {"wMaxIFrameIns", static_cast<uint32_t>(info.wMaxIFrameIns), 256},
  };
  for (const Field& f : fields) EXPECT_EQ(f.expected, f.value) << f.name;
  EXPECT_TRUE(Logged("- DumpSqvQVInfo --------")) << Log();

  SqvManagerInfo version;
  std::memset(&version, 0xEE, sizeof version);
  ASSERT_EQ(0, qv23EncGetDrvVersion(m_handle, &version));
  EXPECT_STREQ("Ver2.6 10/26/99 11:12:37", version.szVersion);
  EXPECT_EQ(2u, +version.udwMajorVersion);
  EXPECT_EQ(6u, +version.udwMinorVersion);
  EXPECT_EQ(0u, +version.udwVersion);
  EXPECT_EQ(0u, +version.udwCompileNo);
  EXPECT_NE('\0', version.szCopyright[0]);
}

// What the layer sends the board comes back converted: the parameter block with the gain and the entry points
// (sorted, each once), and the control block with the system part and the start method.
TEST_P(DriverBoardDeviceTest, ParametersControlsAndEntryPointsComeBack) {
  std::vector<SqvTimeCode> entries = {{0, 1, 0, 0}, {0, 0, 30, 5}, {0, 1, 0, 0}};
  SqvEncParam enc{};
  enc.videoParam.udwBitRate = 6'000'000;
  enc.isOutTcGenerate = 1;
  enc.tcOutTcInit = {1, 2, 3, 4};
  enc.wNumData = static_cast<int16_t>(entries.size());
  enc.ptcIns = qvRegisterEntryPoints(entries.data(), entries.size());
  SqvREncMethod start{};
  start.fudwMethod = 2;
  start.fuwTcMode = 1;
  start.tcStart = {0, 0, 10, 0};
  start.wStartSample = 5;
  start.tcEnd = {0, 0, 20, 0};
  JobDescriptor job{kQvMethodRealtime, kQvOutVideoES | kQvOutAC3, {}, &start};
  SqvSystemParam system{};
  system.fuwVideoInputType = 2;
  system.fuwAudioInputType = 1;
  ASSERT_EQ(0, qv23EncPutControl(m_handle, &system, &enc, &job));
  ASSERT_EQ(0, qv23EncPutParam(m_handle, &enc, -7, &job));
  ASSERT_EQ(0, qv23EncPutRealParam(m_handle, -7));
  ASSERT_EQ(0, qv23EncSetRTParam(m_handle, &enc, 3));
  qvUnregisterEntryPoints(enc.ptcIns);

  std::vector<SqvTimeCode> back(8, SqvTimeCode{0xEE, 0xEE, 0xEE, 0xEE});
  SqvEncParam encBack{};
  encBack.wNumData = static_cast<int16_t>(back.size());
  encBack.ptcIns = qvRegisterEntryPoints(back.data(), back.size());
  int16_t gain = 0;
  SqvREncMethod startBack{};
  JobDescriptor jobBack{};
  jobBack.pREncMethod = &startBack;
  ASSERT_EQ(0, qv23EncGetParam(m_handle, &encBack, &gain, &jobBack));
  qvUnregisterEntryPoints(encBack.ptcIns);
  EXPECT_EQ(6'000'000u, +encBack.videoParam.udwBitRate);
  EXPECT_EQ(249, gain) << "the block keeps the gain's low byte, which comes back unsigned";
  ASSERT_EQ(2, +encBack.wNumData) << "the repeated entry went once";
  EXPECT_EQ(30, back[0].bSecond);
  EXPECT_EQ(5, back[0].bFrame);
  EXPECT_EQ(1, back[1].bMinute);
  EXPECT_EQ(0xEE, back[2].bHour) << "nothing past the entries the board holds";

  SqvSystemParam systemBack{};
  SqvEncParam controlBack{};
  ASSERT_EQ(0, qv23EncGetControl(m_handle, &systemBack, &controlBack, &jobBack));
  EXPECT_EQ(2, +systemBack.fuwVideoInputType);
  EXPECT_EQ(1, +systemBack.fuwAudioInputType);
  EXPECT_EQ(1u, +controlBack.isOutTcGenerate);
  EXPECT_EQ(3, controlBack.tcOutTcInit.bSecond);
  EXPECT_EQ(2u, +startBack.fudwMethod);
  EXPECT_EQ(1, +startBack.fuwTcMode);
  EXPECT_EQ(10, startBack.tcStart.bSecond);
  EXPECT_EQ(5, +startBack.wStartSample);
  EXPECT_EQ(20, startBack.tcEnd.bSecond);
}

// Raw input, the dummy commands and the DSP's download controls reach the board.
TEST_P(DriverBoardDeviceTest, RawInputAndDummiesReachTheBoard) {
  std::vector<uint8_t> frame(720 * 2 * 16, 0x80);  // two fields of eight lines
  std::vector<uint8_t> audio(1152 * 4, 0x01);
  ASSERT_EQ(0, qv23EncPutVideo(m_handle, frame.data(), static_cast<uint32_t>(frame.size())));
  ASSERT_EQ(0, qv23EncPutAudio(m_handle, audio.data(), static_cast<uint32_t>(audio.size())));
  EXPECT_EQ(frame.size(), Counter(3));
  EXPECT_EQ(audio.size(), Counter(4));
  EXPECT_TRUE(Logged("Put Video Top Field\n"));
  EXPECT_TRUE(Logged("Put Video Bottom Field\n"));

  ASSERT_EQ(0, qv23EncPutVideo(m_handle, nullptr, 829'440));
  ASSERT_EQ(0, qv23EncPutAudio(m_handle, nullptr, 0));
  EXPECT_EQ(1u, Counter(6));
  EXPECT_EQ(1u, Counter(7));
  EXPECT_TRUE(Logged("WAIT_AFTER_AUDIODUMMY is 1\n"));

  EXPECT_EQ(0, qv23EncDLWakeUp(m_handle));
  EXPECT_EQ(0, qv23EncReset(m_handle));
  EXPECT_TRUE(Logged("WAIT_AFTER_RESET is 1\n"));
  uint32_t boardId = 0, funcId = 0;
  EXPECT_EQ(0, qv23EncGetID(m_handle, &boardId, &funcId)) << "the board answers after its reset";
}

// The actions drive the board's encode; each block completes its read on the thread that issued it, in that
// thread's alertable wait: header-only blocks in standby, pictures once started, both ends after the stop.
TEST_P(DriverBoardDeviceTest, ActionsAndReadsOfEncodeBlocks) {
  SqvEncParam enc{};
  enc.videoParam.udwBitRate = 4'000'000;
  SqvSystemParam system{};
  JobDescriptor job{kQvMethodRealtime, kQvOutVideoES | kQvOutMPEG1Audio, {}, nullptr};
  ASSERT_EQ(0, qv23EncPutControl(m_handle, &system, &enc, &job));
  ASSERT_EQ(0, qv23EncPutParam(m_handle, &enc, 0, &job));

  EXPECT_EQ(-31622, qv23EncAction(m_handle, 5));
  EXPECT_TRUE(Logged("Illegal QV-540/760 Device Control[5]\n"));

  Read read;
  ASSERT_EQ(0, qv23EncAction(m_handle, qvmanSTANDBY));
  ASSERT_NO_FATAL_FAILURE(ReadBlock(m_handle, read));
  EXPECT_EQ(0u, read.error);
  EXPECT_GT(read.bytes, 0u);
  EXPECT_EQ(0u, read.Header().udwVideoSize) << "a standby block is its header";
  EXPECT_EQ(0u, read.Header().udwPictureCount);

  ASSERT_EQ(0, qv23EncAction(m_handle, qvmanSTART));
  uint32_t pictures = 0;
  for (int i = 0; i < 100 && pictures == 0; ++i) {
    ASSERT_NO_FATAL_FAILURE(ReadBlock(m_handle, read));
    pictures = read.Header().udwPictureCount;
  }
  EXPECT_GT(pictures, 0u);
  EXPECT_GT(read.Header().udwVideoSize, 0u);

  ASSERT_EQ(0, qv23EncAction(m_handle, qvmanSTOP));
  bool ended = false;
  for (int i = 0; i < 100 && !ended; ++i) {
    ASSERT_NO_FATAL_FAILURE(ReadBlock(m_handle, read));
    ended = read.Header().IsEndOfAudio() && read.Header().IsEndOfVideo();
  }
  EXPECT_TRUE(ended) << "the block that empties the board carries both ends";
  EXPECT_EQ(0, qv23EncAction(m_handle, qvmanABORT));

  // Idle, the board holds the read; cancelled, its completion never runs.
  ASSERT_EQ(0, qv23EncReceive(m_handle, &read.block, read.control));
  const int before = read.completions;
  EXPECT_EQ(0, qv23EncIOCancel(m_handle));
  EXPECT_TRUE(Logged("Cancel IO execute\n"));
  EXPECT_EQ(0u, sys::SleepEx(0, true));
  EXPECT_EQ(before, read.completions);
}

/// A board that refuses the next command with its status.
class RefusingBoardTest : public DriverBoardDeviceTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.boardKeys = "ErrorStatus=" + std::to_string(kRefusal) + "\n";
    return setup;
  }
  // The refusal is the case's first command.
  bool TakesFirmware() const override { return false; }
  static constexpr uint32_t kRefusal = qv::board::kBoardErrValue;
};

// The driver's error word: none on a board that answers, the board's status (with bit 16) after a refusal.
TEST_P(RefusingBoardTest, ErrorWords) {
  uint32_t word = 0xEE;
  ASSERT_EQ(0, qv23EncGetError(m_handle, &word));
  EXPECT_EQ(0u, word);
  uint32_t boardId = 0, funcId = 0;
  EXPECT_EQ(-16220, qv23EncGetID(m_handle, &boardId, &funcId));
  EXPECT_TRUE(Logged("# Error: -16220 : Can't get board ID\n")) << Log();
  ASSERT_EQ(0, qv23EncGetError(m_handle, &word));
  EXPECT_EQ(0x10000u | kRefusal, word);
  EXPECT_EQ(0, qv23EncGetID(m_handle, &boardId, &funcId)) << "one refusal only";
  ASSERT_EQ(0, qv23EncGetError(m_handle, &word));
  EXPECT_EQ(0u, word);
}

/// A board that raises its failure flag (HF5) once it has written a few blocks of an encode.
class FailingBoardDeviceTest : public DriverBoardDeviceTest {
 protected:
  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.boardKeys = "FailAfterBlocks=3\n";
    return setup;
  }
};

// The board's failure ends the posted read with the adapter's hardware error and no data; the driver's error word
// is then the board's error word, fetched with 'E', marked as the board's.
TEST_P(FailingBoardDeviceTest, FailureEndsThePostedReadsAndGivesTheBoardsErrorWord) {
  ASSERT_EQ(0, qv23EncAction(m_handle, qvmanSTANDBY));
  ASSERT_EQ(0, qv23EncAction(m_handle, qvmanSTART));
  // Two reads posted at a time, as the receive thread keeps them; each is posted again when its block came.
  Read reads[2];
  for (Read& read : reads) ASSERT_EQ(0, qv23EncReceive(m_handle, &read.block, read.control));
  int blocks = 0;
  Read* failed = nullptr;
  const auto limit = static_cast<uint32_t>(qv::test::kWaitLimit.count());
  for (int i = 0; i < 100 && !failed; ++i) {
    int before[2] = {reads[0].completions, reads[1].completions};
    ASSERT_EQ(sys::kWaitIoCompletion, sys::SleepEx(limit, true)) << "no read ended";
    for (int r = 0; r < 2; ++r) {
      if (reads[r].completions == before[r]) continue;
      if (reads[r].bytes == 0) {
        failed = &reads[r];
        continue;
      }
      ++blocks;
      ASSERT_EQ(0, qv23EncReceive(m_handle, &reads[r].block, reads[r].control));
    }
  }
  ASSERT_NE(nullptr, failed) << "the board failed";
  EXPECT_GE(blocks, 3) << "after the blocks it wrote";
  const Read& read = *failed;
  EXPECT_EQ(qv::kernel::NtStatusToWinError(STATUS_ADAPTER_HARDWARE_ERROR), read.error);
  uint32_t word = 0;
  EXPECT_EQ(0, qv23EncGetError(m_handle, &word));
  EXPECT_EQ(0x10000u | qv::board::kBoardErrInjected, word);
  EXPECT_EQ(0, qv23EncIOCancel(m_handle)) << "the other read, posted again, goes before its block";
}

// The board device layer drives the driver's device; the simulated board has none.
INSTANTIATE_TEST_SUITE_P(Driver, DriverBoardDeviceTest, ::testing::Values(BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, DescribedBoardTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, FailingBoardDeviceTest, ::testing::Values(BoardKind::kDriver),
                         qv::test::BoardKindName);
INSTANTIATE_TEST_SUITE_P(Driver, RefusingBoardTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);

}  // namespace
