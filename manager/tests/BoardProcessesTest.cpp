// The driver's boards between processes: each board's device is exclusive across processes, so a board that
// another process holds is refused, with the code the shared board table gives; a process killed while it holds
// a board, in the middle of an encode, leaves it to the next process as the recorded download mode says it is; a
// process killed in the middle of a download leaves no mode recorded, so the next open downloads everything; and
// a restart of the machine takes the board's firmware and the recorded mode away together.
// (The simulated board has no device to hold: every process gets a board of its own.)

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>

#include "QvMpgMan.h"
#include "ManagerBoardTest.h"
#include "platform/board/Firmware.h"
#include "platform/board/tools/FirmwarePlan.h"
#include "platform/kernel/Machine.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Wait.h"

namespace {

using qv::test::BoardKind;
using qv::test::ChildRole;
using qv::test::HearParent;
using qv::test::TellParent;

class BoardProcessesTest : public qv::test::ManagerBoardTest {
 protected:
  BoardProcessesTest() : ManagerBoardTest("print all") {}

  qv::test::MachineSetup Setup() const override {
    qv::test::MachineSetup setup;
    setup.boards = 2;
    return setup;
  }
  void SetUp() override {
    qv::sys::Timeouts t = qv::test::BoardTimeouts();
    t.standbyPollMs = 10;
    t.workerEventMs = 1000;
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(t);
    ASSERT_NO_FATAL_FAILURE(ManagerBoardTest::SetUp());
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
  }

  /// Opens board `qvid` in the cases' download mode (or `mode`), describing it in the shared record.
  static int32_t Open(uint32_t qvid, HQV* hqv, const char* mode = qv::test::DownloadMode()) {
    SqvInitQV open{};
    open.udwQVID = qvid;
    std::strcpy(open.szDownloadMode, mode);
    open.param.system.wNumOfTransBufInit = 4;
    open.param.system.wNumOfTransBufMax = 16;
    SqvInfoQV info{};
    *hqv = nullptr;
    return qvOpenQV(&open, &info, hqv);
  }

  /// A real-time job of video alone into the root's video.m2v, started.
  static int32_t StartJob(HQV hqv, HEOBJ* obj) {
    static std::string video;
    video = qv::sys::Root() + "/video.m2v";
    SqvEncCondition cond{};
    cond.fuwMethod = kQvMethodRealtime;
    std::strcpy(cond.rt.szDownloadMode, qv::test::DownloadMode());
    cond.rt.fuwOutFormat = kQvOutVideoES;
    cond.rt.fuwOutType = 2;
    cond.rt.pOut[1] = video.data();
    cond.rt.encParam.videoParam.udwBitRate = 4'000'000;
    if (const int32_t rc = qvCreateEncObject(hqv, &cond, obj); rc != 0) return rc;
    return qvStartRTEnc(*obj);
  }

  /// Waits until the job reports `frames` pictures; false when it failed first or they did not come.
  static bool Encoded(HEOBJ obj, uint32_t frames) {
    SqvReport report{};
    SqvStatus status{};
    bool failed = false;
    (void)qv::test::WaitUntil([&] {
      failed = qvReadReport(obj, &report) != 0 || qvReadEncStatus(obj, &status, nullptr) != 0 ||
               status.dwErrorCode < 0;
      return failed || report.udwVideoFramesLow >= frames;
    });
    return !failed && report.udwVideoFramesLow >= frames;
  }

  /// A job on `hqv` that encodes `frames` pictures and ends without an error, having written the video it counts.
  static void ExpectEncodes(HQV hqv, uint32_t frames) {
    HEOBJ obj = nullptr;
    ASSERT_EQ(0, StartJob(hqv, &obj));
    EXPECT_TRUE(Encoded(obj, frames));
    SqvStatus final{};
    EXPECT_EQ(0, qvEndEnc(obj, &final));
    EXPECT_EQ(0, final.dwErrorCode);
    EXPECT_GT(final.udwByteOfData[1], 0u);
    EXPECT_EQ(std::filesystem::file_size(qv::sys::Root() + "/video.m2v"), final.udwByteOfData[1]);
  }

  static std::string RecordedMode(uint32_t qvid) {
    qv::sys::RegKey key;
    const std::string path =
        "SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\DL Info\\Board" + std::to_string(qvid);
    if (key.Open(qv::sys::HKEY_LOCAL_MACHINE, path.c_str()) != 0) return "<none>";
    std::string mode;
    if (qv::sys::RegGetString(key.Get(), nullptr, &mode) != 0) return "<no value>";
    return mode;
  }

  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
};

// A board whose device another process holds: -16400 when the shared board table records it and its number is
// below the number of board objects registered, -16224 otherwise; a board the other process has let go opens.
TEST_P(BoardProcessesTest, BoardHeldByAnotherProcessIsRefused) {
  if (ChildRole() == "holder") {
    // Opens the boards the parent names, one a line, until it says "done".
    for (std::string line = HearParent(); line.rfind("open ", 0) == 0; line = HearParent()) {
      HQV hqv = nullptr;
      const int32_t rc = Open(static_cast<uint32_t>(std::stoul(line.substr(5))), &hqv);
      TellParent(rc == 0 ? "opened" : "failed " + std::to_string(rc));
    }
    EXPECT_EQ(0, qvExitManager());
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  qv::test::ChildProcess child = qv::test::StartThisTestAs("holder");
  child.Send("open 1");
  ASSERT_TRUE(child.WaitFor("opened"));
  HQV hqv = nullptr;
  EXPECT_EQ(-16224, Open(1, &hqv)) << "recorded, but board 1 is not below the one board object registered";
  EXPECT_EQ(nullptr, hqv);
  SqvAllParam param{};
  EXPECT_EQ(-16224, qvGetAllParam(1, &param)) << "its device is held";

  child.Send("open 0");
  ASSERT_TRUE(child.WaitFor("opened"));
  ClearLog();
  EXPECT_EQ(-16400, Open(0, &hqv));
  EXPECT_TRUE(Logged("This Board has Already Opened! (QVID : 0)\n")) << Log();
  EXPECT_EQ(-16400, Open(1, &hqv)) << "two board objects now: board 1 is below their number";

  SqvSpecQV desc[2]{};
  int16_t count = 0;
  EXPECT_EQ(0, qvScanQV(2, desc, &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(qv::test::kBoardId, +desc[0].udwBoardID) << "the holder's description of the board";
  EXPECT_EQ(qv::test::kBoardId, +desc[1].udwBoardID);
  EXPECT_TRUE(Logged("This Board is Occupied or not Exist! \n"));

  child.Send("done");
  EXPECT_EQ(0, child.Wait());
  ASSERT_EQ(0, Open(0, &hqv)) << "let go, the board opens";
  EXPECT_EQ(0, qvCloseQV(hqv));
}

// A process killed while it encodes on a board: its lock on the device dies with it, the shared board table gives
// its slot back, and the download mode it recorded is what the board holds, so the next process opens the board
// without a download and encodes on it.
TEST_P(BoardProcessesTest, BoardOfAKilledProcessServesTheNext) {
  if (ChildRole() == "encoder") {
    HQV hqv = nullptr;
    HEOBJ obj = nullptr;
    if (Open(0, &hqv) == 0 && StartJob(hqv, &obj) == 0 && Encoded(obj, 3)) TellParent("encoding");
    (void)HearParent();  // killed here
    _exit(1);
  }
  {
    qv::test::ChildProcess child = qv::test::StartThisTestAs("encoder");
    ASSERT_TRUE(child.WaitFor("encoding"));
    child.Kill();
    EXPECT_EQ(-1, child.Wait());
  }
  EXPECT_EQ(qv::test::DownloadMode(), RecordedMode(0));
  ClearLog();
  HQV hqv = nullptr;
  ASSERT_EQ(0, Open(0, &hqv));
  EXPECT_TRUE(Logged(std::string("DLMode Before ") + qv::test::DownloadMode() + " After " + qv::test::DownloadMode()))
      << Log();
  EXPECT_FALSE(Logged("WAIT_AFTER_WAKEUP")) << "nothing downloaded: the board holds the recorded mode's firmware";
  EXPECT_FALSE(DeviceFree(0)) << "this process holds it now";
  ExpectEncodes(hqv, 5);
  EXPECT_EQ(0, qvCloseQV(hqv));
}

// A process killed while it downloads another mode's firmware, at the board's first download command: the mode the
// board held is no longer recorded (the record went before the first byte did), so the next open, in the mode the
// board held before, downloads all of it again instead of encoding on firmware of two modes.
TEST_P(BoardProcessesTest, ADownloadCutOffIsRepeatedInFullByTheNextOpen) {
  // A mode whose FPGA configuration differs from the cases' mode: its download starts with JTAG blocks.
  std::string other;
  const qv::board::tools::ModeFiles* held = nullptr;
  for (const auto& mode : qv::test::FirmwareOfModes().Sections()) {
    if (mode.mode == qv::test::DownloadMode()) held = &mode;
  }
  ASSERT_NE(nullptr, held);
  for (const auto& mode : qv::test::FirmwareOfModes().Sections()) {
    if (mode.mode != qv::board::tools::FirmwarePlan::kPowerOn && mode.fpga != held->fpga) other = mode.mode;
  }
  ASSERT_FALSE(other.empty());
  if (ChildRole() == "downloader") {
    qv::board::Firmware::SetDownloadCommandHook([] {
      TellParent("downloading");
      (void)HearParent();  // killed here
      _exit(1);
    });
    HQV hqv = nullptr;
    (void)Open(0, &hqv, other.c_str());
    _exit(1);
  }
  HQV hqv = nullptr;
  ASSERT_EQ(0, Open(0, &hqv));
  EXPECT_EQ(0, qvCloseQV(hqv));
  ASSERT_EQ(qv::test::DownloadMode(), RecordedMode(0));
  {
    qv::test::ChildProcess child = qv::test::StartThisTestAs("downloader");
    ASSERT_TRUE(child.WaitFor("downloading"));
    EXPECT_EQ("<none>", RecordedMode(0)) << "the record goes before the first byte of the other mode";
    child.Kill();
    EXPECT_EQ(-1, child.Wait());
  }
  EXPECT_EQ("<none>", RecordedMode(0));

  ClearLog();
  ASSERT_EQ(0, Open(0, &hqv)) << Log();
  EXPECT_TRUE(Logged(std::string("DLMode Before power on After ") + qv::test::DownloadMode())) << Log();
  EXPECT_TRUE(Logged("Download FPGA ")) << Log();
  EXPECT_TRUE(Logged("Download VDSP\n")) << Log();
  EXPECT_TRUE(Logged("Download ADSP\n")) << Log();
  EXPECT_EQ(qv::test::DownloadMode(), RecordedMode(0));
  ExpectEncodes(hqv, 3);
  EXPECT_EQ(0, qvCloseQV(hqv));
}

// A restart of the machine takes the board's power: it forgets its firmware, and the registry the mode recorded for
// it, together; the next open downloads everything again, and the board encodes.
TEST_P(BoardProcessesTest, ARestartedMachineDownloadsAgain) {
  HQV hqv = nullptr;
  ASSERT_EQ(0, Open(0, &hqv));
  EXPECT_TRUE(Logged("WAIT_AFTER_WAKEUP")) << "a blank board takes the mode's firmware";
  EXPECT_EQ(0, qvCloseQV(hqv));
  EXPECT_EQ(0, qvExitManager());
  qv::kernel::RestartMachine();
  m_root.Restart();
  EXPECT_EQ("<none>", RecordedMode(0));

  SqvInit init{};
  ASSERT_EQ(0, qvInitManager(&init, nullptr));
  ClearLog();
  ASSERT_EQ(0, Open(0, &hqv));
  EXPECT_TRUE(Logged(std::string("DLMode Before power on After ") + qv::test::DownloadMode())) << Log();
  EXPECT_TRUE(Logged("WAIT_AFTER_WAKEUP"));
  ExpectEncodes(hqv, 3);
  EXPECT_EQ(0, qvCloseQV(hqv));
}

INSTANTIATE_TEST_SUITE_P(Driver, BoardProcessesTest, ::testing::Values(BoardKind::kDriver), qv::test::BoardKindName);

}  // namespace
