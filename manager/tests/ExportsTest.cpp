#include "QvMpgMan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "manager/CEncObject.h"
#include "manager/EncObjectReaper.h"
#include "manager/EncThreads.h"
#include "manager/ExportGuard.h"
#include "manager/ManagerRecord.h"
#include "manager/jobs/StreamProcedures.h"
#include "ManagerBoardTest.h"
#include "platform/kernel/Machine.h"
#include "platform/sys/Event.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Timeouts.h"
#include "stream/log/CLogObject.h"
#include "tests/support/Files.h"
#include "tests/support/LogFixture.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::ReadFileText;

/// Each case gets its own root, a log file with every level, and a manager that is set up or not. No driver is
/// installed: the cases that count boards write the driver's count themselves.
class ExportsTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(qv::test::DescribeMachineWithoutDriver());
    m_log = m_root.dir() + "/qv.log";
    qv::test::SetLogValues(qv::manager::kManagerKeyPath, "print all", m_log.c_str());
    ASSERT_EQ(0, g_LogObject.ReadRegistry(qv::manager::kManagerKeyPath));
  }
  void TearDown() override {
    (void)qvExitManager();
    (void)qv::sys::RegDeleteTreeA(qv::sys::HKEY_LOCAL_MACHINE, "SOFTWARE");
    (void)g_LogObject.ReadRegistry(qv::manager::kManagerKeyPath);  // no key now: logging off
    qv::kernel::RestartMachine();
  }
  void Init() {
    SqvInit init{};
    ASSERT_EQ(0, qvInitManager(&init, nullptr));
  }
  std::string Log() const { return ReadFileText(m_log); }
  std::string m_log;
};

HQV FakeBoard() { return reinterpret_cast<HQV>(uintptr_t{0x1000}); }
HEOBJ FakeObject() { return reinterpret_cast<HEOBJ>(uintptr_t{0x2000}); }

struct ArgCase {
  const char* name;
  std::function<int32_t()> call;
  int32_t code;
  const char* line;  // the line logged after the code, or null
};

TEST_F(ExportsTest, NullArgumentsGiveTheirCodes) {
  Init();
  SqvStatus status{};
  SqvAllParam param{};
  SqvAdjustParam adjust{};
  SqvEncParam enc{};
  SqvReport report{};
  SqvInfoQV info{};
  SqvEncCondition cond{};
  SqvPacket packet{};
  SqvInitQV initQV{};
  uint16_t request = 0;
  uint32_t encoding = 0;
  char mode[] = "power on";
  HQV hqv = nullptr;
  HEOBJ hobj = nullptr;
  const ArgCase cases[] = {
      {"qvCloseQV", [&] { return qvCloseQV(nullptr); }, -31665, "Illegal Argument in qvCloseQV"},
      {"qvCreateEncObject", [&] { return qvCreateEncObject(nullptr, nullptr, &hobj); }, -31666,
       "Illegal Argument in qvCreateEncObject"},
      {"qvStartRTEnc", [&] { return qvStartRTEnc(nullptr); }, -31667, "Illegal Argument in qvStartRTEnc"},
      {"qvAddPacketOFFEnc", [&] { return qvAddPacketOFFEnc(nullptr, &packet, &request, &status, &encoding); },
       -31668, "Illegal Argument in qvAddPacketOFFEnc"},
      {"qvEndEnc", [&] { return qvEndEnc(nullptr, &status); }, -31669, "Illegal Argument in qvEndEnc"},
      {"qvSetAllParam", [&] { return qvSetAllParam(nullptr, &param, &param); }, -31670,
       "Illegal Argument in qvSetAllParam"},
      {"qvReadQVInfo", [&] { return qvReadQVInfo(nullptr, &info); }, -31671, "Illegal Argument in qvReadQVInfo"},
      {"qvDumpHqvQV", [&] { return qvDumpHqvQV(nullptr); }, -31672, "Illegal Argument in qvDumpHqvQV"},
      {"qvDumpEObj", [&] { return qvDumpEObj(nullptr); }, -31673, "Illegal Argument in qvDumpEObj"},
      {"qvResetQV", [&] { return qvResetQV(nullptr); }, -31674, "Illegal Argument in qvResetQV"},
      {"qvDownloadQV", [&] { return qvDownloadQV(nullptr, mode); }, -31675, "Illegal Argument in qvDownloadQV"},
      {"qvResetEncStatus", [&] { return qvResetEncStatus(nullptr); }, -31676,
       "Illegal Argument in qvResetEncStatus"},
      {"qvSetAdjustParam", [&] { return qvSetAdjustParam(nullptr, &adjust, &adjust); }, -31677,
       "Illegal Argument in qvSetAdjustParam"},
      {"qvReadEncStatus", [&] { return qvReadEncStatus(nullptr, &status, &encoding); }, -31678,
       "Illegal Argument in qvReadEncStatus"},
      {"qvSetRealtimeParam", [&] { return qvSetRealtimeParam(nullptr, &enc, &enc); }, -31917,
       "Illegal Argument in qvSetRealtimeParam"},
      {"qvReadReport", [&] { return qvReadReport(nullptr, &report); }, -31918, "Illegal Argument in qvReadReport"},
      // outputs that must not be NULL, with codes of our own
      {"qvInitManager pInit", [&] { return qvInitManager(nullptr, nullptr); }, kQvErrNullInitManager,
       "Illegal Argument in qvInitManager"},
      {"qvScanQV pwNumQV", [&] { return qvScanQV(1, nullptr, nullptr); }, kQvErrNullNumQV,
       "Illegal Argument in qvScanQV"},
      {"qvOpenQV pInit", [&] { return qvOpenQV(nullptr, &info, &hqv); }, kQvErrNullInitQV,
       "Illegal Argument in qvOpenQV"},
      {"qvOpenQV phQV", [&] { return qvOpenQV(&initQV, &info, nullptr); }, kQvErrNullOpenHandle,
       "Illegal Argument in qvOpenQV"},
      {"qvCreateEncObject phObj", [&] { cond.fuwMethod = 3; return qvCreateEncObject(nullptr, &cond, nullptr); },
       kQvErrNullObjHandle, "Illegal Argument in qvCreateEncObject"},
      {"qvReadInfo pInfo", [&] { return qvReadInfo(nullptr); }, kQvErrNullManagerInfo,
       "Illegal Argument in qvReadInfo"},
      {"qvGetAllParam pParam", [&] { return qvGetAllParam(0, nullptr); }, kQvErrNullAllParam,
       "Illegal Argument in qvGetAllParam"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = Log().size();
    EXPECT_EQ(c.code, c.call());
    std::string added = Log().substr(before);
    EXPECT_NE(std::string::npos, added.find("# Error: " + std::to_string(c.code) + " : " + c.line + "\n")) << added;
  }
}

TEST_F(ExportsTest, HandlesAreCheckedAgainstTheManagersTables) {
  Init();
  SqvStatus status{};
  uint32_t encoding = 7;
  SqvEncCondition cond{};
  cond.fuwMethod = 3;
  HEOBJ hobj = FakeObject();
  const ArgCase cases[] = {
      {"qvReadEncStatus", [&] { return qvReadEncStatus(FakeObject(), &status, &encoding); }, -31185,
       "CManStatus::Illegal Enc Object"},
      {"qvEndEnc", [&] { return qvEndEnc(FakeObject(), nullptr); }, -31185, "CManStatus::Illegal Enc Object"},
      {"qvStartRTEnc", [&] { return qvStartRTEnc(FakeObject()); }, -31185, "CManStatus::Illegal Enc Object"},
      {"qvCloseQV", [&] { return qvCloseQV(FakeBoard()); }, kQvErrIllegalBoardHandle,
       "Illegal Board handle (qvCloseQV)"},
      {"qvCreateEncObject", [&] { return qvCreateEncObject(FakeBoard(), &cond, &hobj); }, kQvErrIllegalBoardHandle,
       "Illegal Board handle (qvCreateEncObject)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    size_t before = Log().size();
    EXPECT_EQ(c.code, c.call());
    EXPECT_NE(std::string::npos, Log().substr(before).find(std::string(c.line) + "\n"));
  }
  EXPECT_EQ(7u, encoding) << "a refused call writes no output";
  EXPECT_EQ(FakeObject(), hobj);
}

TEST_F(ExportsTest, CallsBeforeTheManagerAreRefused) {
  SqvStatus status{};
  SqvManagerInfo info[2]{};
  SqvInitQV initQV{};
  HQV hqv = FakeBoard();
  EXPECT_EQ(kQvErrNoManager, qvReadEncStatus(FakeObject(), &status, nullptr));
  EXPECT_EQ(kQvErrNoManager, qvCloseQV(FakeBoard()));
  EXPECT_EQ(kQvErrNoManager, qvReadInfo(info));
  EXPECT_EQ(kQvErrNoManager, qvOpenQV(&initQV, nullptr, &hqv));
  EXPECT_EQ(nullptr, hqv) << "the handle output is cleared first";
  EXPECT_NE(std::string::npos, Log().find("'qvInitManager' has not called yet! (qvReadEncStatus)\n"));
  EXPECT_EQ(0, qvExitManager()) << "exit without a manager";
}

TEST_F(ExportsTest, MethodChecksOfCreateEncObject) {
  Init();
  SqvEncCondition cond{};
  HEOBJ hobj = FakeObject();
  struct Case {
    uint16_t method;
    int32_t code;
    const char* line;
  } cases[] = {
      {0, -31504, "Invalid encode method (0x00000000)\n"},
      {4, -31504, "Invalid encode method (0x00000004)\n"},
      {1, -31522, "Invalid Board handle\n"},
      {2, -31523, "Invalid Board handle\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    cond.fuwMethod = c.method;
    size_t before = Log().size();
    EXPECT_EQ(c.code, qvCreateEncObject(nullptr, &cond, &hobj));
    EXPECT_EQ(nullptr, hobj);
    EXPECT_NE(std::string::npos, Log().substr(before).find(c.line));
  }
}

TEST_F(ExportsTest, TracedExportsWriteTheirFrame) {
  SqvInit init{};
  ASSERT_EQ(0, qvInitManager(&init, nullptr));
  ASSERT_EQ(0, qvExitManager());
  std::string log = Log();
  const char* want[] = {"qvInitManager start =====\n", "Input arg:\n", "pInit = 0x", " (input)\n",
                        "- SqvInit ----------\n",      "szRegistoryPath = NULL\n", "pInfo = 0x",
                        "=====\n",                     "qvInitManager end =====\n", "stat = 0\n",
                        "=====\n",                     "qvExitManager start =====\n", "=====\n",
                        "qvExitManager end =====\n",   "stat = 0\n",  "=====\n"};
  size_t at = 0;
  for (const char* w : want) {
    SCOPED_TRACE(w);
    size_t found = log.find(w, at);
    ASSERT_NE(std::string::npos, found) << log;
    at = found + std::strlen(w);
  }
}

// A job whose thread outlives its end wait: qvEndEnc returns without waiting for that thread and the object is
// kept; qvExitManager returns only once the thread has ended and the object is deleted.
TEST_F(ExportsTest, ExitManagerWaitsForAnObjectKeptForItsThread) {
  qv::sys::Timeouts shortEnd;
  shortEnd.threadEndMs = 50;
  qv::sys::ScopedTimeouts timeouts(shortEnd);
  Init();
  qv::sys::Event release(true, false);
  std::atomic<int> ended{0};
  // The manager registers the real procedures at its start; this one replaces the multiplex until the end.
  qv::manager::SetStreamProcedure(qv::manager::StreamProcedure::kMultiplex, [&](CEncObject* self) -> int32_t {
    self->Status()->GetInitFinishEvent(STREAM_TH_SLOT)->Set();
    (void)release.Wait(qv::sys::kInfinite);
    if (self->Param()->JobType() == kQvMethodMux) ++ended;
    return 0;
  });
  // Whatever fails below, the thread is let go and waited for before what it uses goes.
  struct EndAll {
    qv::sys::Event& release;
    ~EndAll() {
      release.Set();
      (void)qvExitManager();
      qv::manager::RegisterStreamProcedures();
    }
  } endAll{release};

  SqvEncCondition cond{};
  cond.fuwMethod = kQvMethodMux;
  HEOBJ hobj = nullptr;
  ASSERT_EQ(0, qvCreateEncObject(nullptr, &cond, &hobj));
  size_t keptBefore = qv::manager::KeptEncObjects();
  EXPECT_EQ(0, qvEndEnc(hobj, nullptr));
  EXPECT_EQ(keptBefore + 1, qv::manager::KeptEncObjects());
  EXPECT_EQ(0, ended.load()) << "qvEndEnc did not wait for the thread";
  EXPECT_NE(std::string::npos, Log().find(" is kept until its threads end\n"));

  release.Set();
  EXPECT_EQ(0, qvExitManager());
  EXPECT_EQ(1, ended.load());
  EXPECT_EQ(keptBefore, qv::manager::KeptEncObjects()) << "the kept object is deleted";
}

TEST_F(ExportsTest, ScanCountsFromTheDriversKey) {
  int16_t count = 99;
  EXPECT_EQ(-31660, qvScanQV(4, nullptr, &count)) << "no driver key";
  EXPECT_EQ(99, count);
  EXPECT_NE(std::string::npos, Log().find("'qvInitManager' has not called yet! \n"));

  qv::sys::RegKey key;
  ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\QvMpg\\Parameters",
                          qv::sys::REG_OPTION_VOLATILE));
  ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "NumOfCard", 0x00010002));
  EXPECT_EQ(0, qvScanQV(0, nullptr, &count));
  EXPECT_EQ(2, count) << "the low 16 bits";
  SqvManagerInfo info[2]{};
  EXPECT_EQ(kQvErrNoManager, qvReadInfo(info)) << "the temporary manager of the scan is gone";
  ASSERT_EQ(0, qv::sys::RegSetDword(key.Get(), "NumOfCard", 0));
  Init();
  std::memset(info, 0xAB, sizeof info);
  EXPECT_EQ(0, qvReadInfo(info)) << "no board installed";
  EXPECT_STREQ("3.50", info[0].szVersion);
  EXPECT_EQ(50u, +info[0].udwMinorVersion);
  EXPECT_EQ(3u, +info[0].udwMajorVersion);
  EXPECT_EQ(1u, +info[0].udwCompileNo);
  EXPECT_STREQ("", info[1].szVersion) << "the driver's record is emptied";
  EXPECT_EQ(0u, +info[1].udwMajorVersion);
}

}  // namespace

namespace {

TEST_F(ExportsTest, TheBoundaryTurnsFailuresIntoCodesOfTheirOwn) {
  struct Case {
    const char* name;
    std::function<int32_t()> body;
    int32_t code;
    const char* line;  // logged after the code, or null
  };
  const Case cases[] = {
      {"a status", [] { return -31930; }, -31930, nullptr},
      {"memory running out", []() -> int32_t { throw std::bad_alloc(); }, qv::manager::kErrAllocManObject,
       "Out of memory (qvBoundary)\n"},
      // Not kQvErrNotAvailable: that code says the operation is missing from this build.
      {"anything else", []() -> int32_t { throw std::runtime_error("broken"); }, kQvErrUnexpected,
       "Unexpected failure (qvBoundary)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.code, qv::manager::Guarded("qvBoundary", c.body));
    if (c.line) {
      EXPECT_NE(std::string::npos, Log().find("# Error: " + std::to_string(c.code) + " : " + c.line)) << Log();
    }
  }
  EXPECT_NE(kQvErrNotAvailable, kQvErrUnexpected);
}

}  // namespace
