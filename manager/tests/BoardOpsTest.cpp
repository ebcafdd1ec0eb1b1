// Board operations behind the exports, against a double of the board device.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <map>
#include <string>

#include "QvMpgMan.h"
#include "manager/BoardDevice.h"
#include "manager/CBoardObject.h"
#include "manager/ManagerRecord.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Timeouts.h"
#include "stream/log/CLogObject.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogFixture.h"
#include "tests/support/TestRoot.h"
#include "ManagerBoardTest.h"
#include "platform/kernel/Machine.h"

namespace {

using qv::test::ChildProcess;
using qv::test::ChildRole;

/// What the fake boards answer, shared by every device the opener makes.
struct FakeBoards {
  // A number that is missing here and one mapped to false are refused alike by the opener, with
  // -16224.
  std::map<uint32_t, bool> present;  // board number -> can be opened
  int32_t downloadStatus = 0;
  // The opener raises opens and Close raises closes, so a case that finds them equal knows that
  // each device it caused to be opened was closed again.
  int opens = 0, closes = 0, downloads = 0;
  std::string lastDownload;
  // The last record put to a board. It lives here and not in the device, so it outlasts a close
  // and the next device reads it back.
  SqvEncParam board{};
  int16_t gain = 0;
};

// Holds only a pointer to the shared state and its own board number, so devices can come and go
// while the answers and counters stay. The FakeBoards must outlive every device made on it.
class FakeDevice : public BoardDevice {
 public:
  FakeDevice(FakeBoards* boards, uint32_t qvid) : m_boards(boards), m_qvid(qvid) {}
  int32_t Close() override {
    ++m_boards->closes;
    return 0;
  }
  int32_t PutRealParam(int16_t) override { return 0; }
  int32_t PutParam(const SqvEncParam* p, int16_t gain, const qv::manager::JobDescriptor*) override {
    std::memcpy(&m_boards->board, p, sizeof(SqvEncParam));
    m_boards->gain = gain;
    return 0;
  }
  int32_t GetParam(SqvEncParam* p, int16_t* gain, qv::manager::JobDescriptor*) override {
    std::memcpy(p, &m_boards->board, sizeof(SqvEncParam));
    *gain = m_boards->gain;
    return 0;
  }
  int32_t PutControl(const SqvSystemParam*, const SqvEncParam*, const qv::manager::JobDescriptor*) override {
    return 0;
  }
  int32_t GetControl(SqvSystemParam*, SqvEncParam*, qv::manager::JobDescriptor*) override { return 0; }
  int32_t Action(uint32_t) override { return 0; }
  // The ID is derived from the board number, so a scan entry shows which board filled it: board 1
  // answers 0x5400 + 1 = 0x5401.
  int32_t GetID(uint32_t* boardId, uint32_t* funcId) override {
    *boardId = 0x5400 + m_qvid;
    *funcId = 1;
    return 0;
  }
  int32_t GetInfo(SqvQVInfo* info) override {
    std::memset(info, 0, sizeof(*info));
    // Differs by board as well: 64 for board 0, 65 for board 1.
    info->udwKByteOfMaxReceiveBuffer = 64 + m_qvid;
    return 0;
  }
  int32_t GetDrvVersion(SqvManagerInfo* info) override {
    std::memset(info, 0, sizeof(*info));
    std::strcpy(info->szVersion, "Ver2.6");
    info->udwMajorVersion = 2;
    info->udwMinorVersion = 6;
    return 0;
  }
  int32_t GetError(uint32_t* e) override {
    *e = 0;
    return 0;
  }
  int32_t Receive(CEncodeBlock*, EncodeBlockControl*) override { return 0; }
  int32_t PutAudio(const void*, uint32_t) override { return 0; }
  int32_t PutVideo(const void*, uint32_t) override { return 0; }
  // Records the call before returning the chosen status, so a download that is made to fail is
  // still counted and its two modes can still be read.
  int32_t Download(const char* from, const char* to) override {
    ++m_boards->downloads;
    m_boards->lastDownload = std::string(from) + " -> " + to;
    return m_boards->downloadStatus;
  }
  int32_t DownloadVPP(const char*) override { return 0; }
  int32_t Reset() override { return 0; }
  int32_t IOCancel() override { return 0; }
  int32_t SetRTParam(const SqvEncParam*, uint32_t) override { return 0; }

 private:
  FakeBoards* m_boards;
  uint32_t m_qvid;
};

/// The fake boards stand in for the driver, which is not installed: the cases write the driver's board count
/// themselves, once the manager (and the machine without the driver) is up.
class BoardOpsTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(qv::test::DescribeMachineWithoutDriver());
    // The lambda captures the fixture, so it must not stay installed after the case; TearDown
    // takes it out.
    qv::manager::SetBoardDeviceOpener([this](uint32_t, uint32_t qvid, std::unique_ptr<BoardDevice>* out) {
      auto it = m_boards.present.find(qvid);
      if (it == m_boards.present.end() || !it->second) return -16224;
      // Counted only once the board is known to open, since a refused open yields no device that
      // could be closed.
      ++m_boards.opens;
      *out = std::make_unique<FakeDevice>(&m_boards, qvid);
      return 0;
    });
  }
  // The manager goes down first, while the opener and m_boards still exist for any device it has
  // yet to close. Its result is ignored because a case may never have started the manager.
  void TearDown() override {
    (void)qvExitManager();
    qv::manager::SetBoardDeviceOpener(nullptr);
    qv::kernel::RestartMachine();
  }
  static void SetBoardCount(uint32_t n) {
    qv::sys::RegKey key;
    ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\QvMpg\\Parameters",
                            qv::sys::REG_OPTION_VOLATILE));
    ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "NumOfCard", n));
  }
  /// The manager, and two boards counted.
  static void Init() {
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
    // Two boards are counted whatever m_boards.present says, so a case can have a board that is
    // counted but cannot be opened.
    SetBoardCount(2);
  }
  static SqvInitQV OpenArgs(uint32_t qvid, const char* mode) {
    SqvInitQV init{};
    init.udwQVID = qvid;
    // At most size - 1 characters are copied into a zeroed record, so the mode stays terminated
    // even if it is cut short.
    std::strncpy(init.szDownloadMode, mode, sizeof(init.szDownloadMode) - 1);
    return init;
  }
  static std::string RecordedMode(uint32_t qvid) {
    qv::sys::RegKey key;
    std::string path = "SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\DL Info\\Board" + std::to_string(qvid);
    if (key.Open(qv::sys::HKEY_LOCAL_MACHINE, path.c_str()) != 0) return "<none>";
    std::string mode;
    if (qv::sys::RegGetString(key.Get(), nullptr, &mode) != 0) return "<no value>";
    return mode;
  }
  FakeBoards m_boards;
};

TEST_F(BoardOpsTest, ScanDescribesEachBoardInItsOwnEntry) {
  m_boards.present = {{0, false}, {1, true}};
  Init();
  SqvSpecQV desc[4];
  // The fill makes an untouched entry recognisable: its 32-bit fields read 0xEEEEEEEE, which no
  // board number here equals.
  std::memset(desc, 0xEE, sizeof desc);
  int16_t count = 0;
  EXPECT_EQ(0, qvScanQV(4, desc, &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(0u, +desc[0].udwQVID) << "board 0 cannot be opened: its entry is the shared record's, still its own";
  EXPECT_EQ(0u, +desc[0].udwBoardID);
  EXPECT_EQ(1u, +desc[1].udwQVID);
  EXPECT_EQ(0x5401u, +desc[1].udwBoardID);
  EXPECT_EQ(1u, +desc[1].fudwFuncID);
  EXPECT_EQ(65u, +desc[1].qvinfo.udwKByteOfMaxReceiveBuffer);
  EXPECT_EQ(0xEEEEEEEEu, +desc[2].udwQVID) << "only min(wMax, count) entries are written";
  EXPECT_EQ(m_boards.opens, m_boards.closes);

  std::memset(desc, 0xEE, sizeof desc);
  // With room for one entry the count still reports both boards, while entry 1 keeps the fill.
  EXPECT_EQ(0, qvScanQV(1, desc, &count));
  EXPECT_EQ(2, count);
  EXPECT_EQ(0xEEEEEEEEu, +desc[1].udwQVID);
}

TEST_F(BoardOpsTest, OpenDownloadsRecordsAndCloses) {
  m_boards.present = {{0, true}, {1, true}};
  Init();
  SqvInitQV init = OpenArgs(1, "mpeg2 ac3");
  init.param.adjust.wAudioInputADGain = -5;
  SqvInfoQV info{};
  HQV hqv = nullptr;
  ASSERT_EQ(0, qvOpenQV(&init, &info, &hqv));
  ASSERT_NE(nullptr, hqv);
  EXPECT_EQ("power on -> mpeg2 ac3", m_boards.lastDownload);
  EXPECT_EQ("mpeg2 ac3", RecordedMode(1));
  EXPECT_EQ(65u, +info.info.udwKByteOfMaxReceiveBuffer);
  EXPECT_STREQ("mpeg2 ac3", reinterpret_cast<CBoardObject*>(hqv)->Param()->DLMode());

  HQV second = nullptr;
  // The first handle is still open here, and the refusal must also leave the second handle null.
  EXPECT_EQ(-31503, qvOpenQV(&init, nullptr, &second)) << "one board object per board";
  EXPECT_EQ(nullptr, second);

  SqvAllParam out{};
  // Either record pointer may be null: this call only asks for the parameters, the next only sends
  // them.
  EXPECT_EQ(0, qvSetAllParam(hqv, nullptr, &out));
  EXPECT_EQ(0, qvSetAllParam(hqv, &init.param, nullptr));
  EXPECT_EQ(-5, m_boards.gain) << "the whole record went to the board";

  ASSERT_EQ(0, qvCloseQV(hqv));
  EXPECT_EQ(kQvErrIllegalBoardHandle, qvCloseQV(hqv)) << "the handle is gone";
  EXPECT_EQ(m_boards.opens, m_boards.closes);

  // The board keeps its mode across opens: only the difference is downloaded.
  SqvInitQV again = OpenArgs(1, "lpcm");
  // The starting mode comes from the record the first open left: that one went from "power on" to
  // "mpeg2 ac3", so this one starts at "mpeg2 ac3".
  ASSERT_EQ(0, qvOpenQV(&again, nullptr, &hqv));
  EXPECT_EQ("mpeg2 ac3 -> lpcm", m_boards.lastDownload);
  ASSERT_EQ(0, qvCloseQV(hqv));

  m_root.Restart();  // the record is volatile
  EXPECT_EQ("<none>", RecordedMode(1));
}

TEST_F(BoardOpsTest, FailedDownloadLeavesTheBoardFree) {
  m_boards.present = {{0, true}};
  m_boards.downloadStatus = -16215;
  Init();
  SqvInitQV init = OpenArgs(0, "mpeg2");
  // Starts as a non-null dummy, so the null check below proves that the failed open cleared the
  // handle itself.
  HQV hqv = reinterpret_cast<HQV>(uintptr_t{1});
  EXPECT_EQ(-16215, qvOpenQV(&init, nullptr, &hqv));
  EXPECT_EQ(nullptr, hqv);
  EXPECT_EQ("<none>", RecordedMode(0)) << "the next open downloads from power on";
  EXPECT_EQ(m_boards.opens, m_boards.closes) << "the device is closed again";

  m_boards.downloadStatus = 0;
  ASSERT_EQ(0, qvOpenQV(&init, nullptr, &hqv)) << "no slot stays taken";
  // Still from "power on": the failed attempt recorded no mode that this open could start from.
  EXPECT_EQ("power on -> mpeg2", m_boards.lastDownload);
  EXPECT_EQ(0, qvCloseQV(hqv));
}

// The case runs in two processes. The child enters this same body, and its role sends it into the
// holder branch, where it keeps board 0 open while the parent tries both boards.
TEST_F(BoardOpsTest, BoardHeldByAnotherProcess) {
  if (ChildRole() == "holder") {
    // The child's own double: board 0 opens for it.
    qv::manager::SetBoardDeviceOpener([](uint32_t, uint32_t qvid, std::unique_ptr<BoardDevice>* out) {
      // Static, so the state outlives the opener call and serves each device the child opens.
      static FakeBoards boards;
      *out = std::make_unique<FakeDevice>(&boards, qvid);
      return 0;
    });
    SqvInit init{};
    SqvInitQV open = OpenArgs(0, "mpeg2");
    HQV hqv = nullptr;
    if (qvInitManager(&init, nullptr) == 0 && qvOpenQV(&open, nullptr, &hqv) == 0) qv::test::TellParent("open");
    // Blocks with the board still open until the parent has made its checks.
    qv::test::HearParent();
    // Ends the child at once, so it runs neither the parent's half of the case nor TearDown.
    _exit(0);
  }
  m_boards.present = {{0, false}, {1, false}};  // the devices are held: they cannot be opened here
  ChildProcess child("BoardOpsTest.BoardHeldByAnotherProcess", "holder");
  // The parent goes on only when the child reports board 0 open; otherwise the shared table might
  // not record it yet and the expected codes would not hold.
  ASSERT_TRUE(child.WaitFor("open"));
  Init();
  SqvInitQV board0 = OpenArgs(0, "mpeg2");
  SqvInitQV board1 = OpenArgs(1, "mpeg2");
  HQV hqv = nullptr;
  EXPECT_EQ(-16400, qvOpenQV(&board0, nullptr, &hqv)) << "the shared table records board 0";
  EXPECT_EQ(-16224, qvOpenQV(&board1, nullptr, &hqv)) << "board 1 is not recorded: its device failed";
  child.Send("done");
  child.Wait();
}

TEST_F(BoardOpsTest, DriverInformationComesFromABoardDevice) {
  m_boards.present = {{0, true}};
  Init();
  SqvManagerInfo info[2]{};
  ASSERT_EQ(0, qvReadInfo(info));
  EXPECT_STREQ("3.50", info[0].szVersion);
  EXPECT_STREQ("Ver2.6", info[1].szVersion);
  EXPECT_EQ(2u, +info[1].udwMajorVersion);
  EXPECT_EQ(m_boards.opens, m_boards.closes) << "board 0's device was opened for the call only";

  m_boards.present = {{0, false}};
  // The fill shows that the empty string and the zero version below were written by the failing
  // call, not left from the successful one.
  std::memset(info, 0xAB, sizeof info);
  EXPECT_EQ(-16224, qvReadInfo(info));
  EXPECT_STREQ("", info[1].szVersion) << "emptied when it cannot be read";
  EXPECT_EQ(0u, +info[1].udwMinorVersion);
}

TEST_F(BoardOpsTest, GetAllParamReadsTheBoardWithoutAnObject) {
  m_boards.present = {{0, true}};
  m_boards.gain = 12;
  SqvAllParam param;
  std::memset(&param, 0x11, sizeof param);
  ASSERT_EQ(0, qvGetAllParam(0, &param)) << "no manager needed";
  EXPECT_EQ(12, +param.adjust.wAudioInputADGain);
  // The double's GetParam supplies only the encoder record and the gain, so the zeros in the
  // system part replace the 0x11 fill through the export itself.
  EXPECT_EQ('\0', param.system.szTmpDir[0]);
  EXPECT_EQ(0, +param.system.wNumOfTransBufInit);
  EXPECT_EQ(0u, +param.defEnc.isDeleteSequenceEnd);

  m_boards.present = {{0, false}};
  std::memset(&param, 0x11, sizeof param);
  EXPECT_EQ(-16224, qvGetAllParam(0, &param));
  // Two fill bytes of 0x11 read as 0x1111 in a 16-bit field.
  EXPECT_EQ(0x1111, static_cast<uint16_t>(param.system.wNumOfTransBufInit)) << "untouched on failure";
}

}  // namespace

namespace {

using qv::test::BoardKind;

class BoardExportsTest : public qv::test::ManagerBoardTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp so that the board is brought up under these timeouts; the member
    // keeps them in force until the fixture is destroyed, after TearDown.
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(qv::test::BoardTimeouts());
    ManagerBoardTest::SetUp();
  }
  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
};

// The exports reach the board end to end: scan, open, parameters, reset and close give the same results on the
// simulated board and through the driver. Only the driver's board holds its device while it is open.
TEST_P(BoardExportsTest, ScanOpenParametersClose) {
  SqvInit init{};
  ASSERT_EQ(0, qvInitManager(&init, nullptr));
  SqvSpecQV desc[2]{};
  int16_t count = 0;
  ASSERT_EQ(0, qvScanQV(2, desc, &count));
  EXPECT_EQ(1, count) << "the driver counted the machine's board";
  EXPECT_EQ(0u, +desc[0].udwQVID);
  EXPECT_EQ(qv::test::kBoardId, +desc[0].udwBoardID);
  EXPECT_EQ(qv::test::kFunctionId, +desc[0].fudwFuncID);
  EXPECT_EQ(64u, +desc[0].qvinfo.udwKByteOfMaxReceiveBuffer);
  // The board model's default board has no audio interface; the simulated board reports revision 1.
  EXPECT_EQ(Simulated() ? 1u : 0u, +desc[0].qvinfo.udwAIFBoardRevision);
  EXPECT_EQ(0u, +desc[0].qvinfo.udwBoardType) << "one SRAM bank";
  EXPECT_EQ(qv::test::kFunctionId, +desc[0].qvinfo.udwType);
  EXPECT_EQ(0u, +desc[1].udwBoardID) << "one board: one entry";
  EXPECT_TRUE(DeviceFree(0)) << "the scan closed the device";

  SqvInitQV open{};
  std::strcpy(open.szDownloadMode, qv::test::DownloadMode());
  open.param.adjust.wAudioInputADGain = 7;
  open.param.defEnc.videoParam.udwBitRate = 6'000'000;
  SqvInfoQV info{};
  HQV hqv = nullptr;
  ASSERT_EQ(0, qvOpenQV(&open, &info, &hqv));
  EXPECT_EQ(64u, +info.info.udwKByteOfMaxReceiveBuffer);
  EXPECT_EQ(qv::test::kFunctionId, +info.info.udwType);
  // True is expected for the simulated board and false for the driver's, whose device stays held
  // until qvCloseQV.
  EXPECT_EQ(Simulated(), DeviceFree(0)) << "the simulated board opens no device";
  SqvAllParam back{};
  // Both pointers are given, so one call sends the parameters and returns what the board then
  // holds.
  ASSERT_EQ(0, qvSetAllParam(hqv, &open.param, &back));
  EXPECT_EQ(7, +back.adjust.wAudioInputADGain) << "the board gives back what it was sent";
  EXPECT_EQ(6'000'000u, +back.defEnc.videoParam.udwBitRate);
  EXPECT_EQ(0, qvResetQV(hqv));
  EXPECT_EQ(0, qvCloseQV(hqv));
  EXPECT_TRUE(DeviceFree(0));
  EXPECT_EQ(0, qvExitManager());
}

// Runs the case once for each kind of board, with the kind in the test's name.
INSTANTIATE_TEST_SUITE_P(Boards, BoardExportsTest, ::testing::Values(BoardKind::kSimulated, BoardKind::kDriver),
                         qv::test::BoardKindName);

}  // namespace
