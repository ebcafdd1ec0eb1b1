#include "platform/sys/Timeouts.h"

#include "platform/sys/Event.h"
#include "platform/sys/Wait.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

TEST(TimeoutsTest, ReadsNamesAndMilliseconds) {
  struct Case { const char* text; bool ok; uint32_t workerEventMs; uint32_t threadEndMs; const char* error; };
  const Timeouts defaults;
  const Case cases[] = {
      {"workerEventMs=50", true, 50, defaults.threadEndMs, ""},
      {" workerEventMs = 7 , threadEndMs=0,", true, 7, 0, ""},
      {"", true, defaults.workerEventMs, defaults.threadEndMs, ""},
      {"threadEndMs=4294967295", true, defaults.workerEventMs, 4294967295u, ""},
      {"workerEventMs=50,ddeTransactionMsX=5", false, 0, 0, "unknown time-out \"ddeTransactionMsX\""},
      {"WorkerEventMs=5", false, 0, 0, "unknown time-out \"WorkerEventMs\""},
      {"workerEventMs", false, 0, 0, "bad value \"\" for workerEventMs"},
      {"workerEventMs=", false, 0, 0, "bad value \"\" for workerEventMs"},
      {"workerEventMs=-1", false, 0, 0, "bad value \"-1\" for workerEventMs"},
      {"workerEventMs=1s", false, 0, 0, "bad value \"1s\" for workerEventMs"},
      {"workerEventMs=0x10", false, 0, 0, "bad value \"0x10\" for workerEventMs"},
      {"threadEndMs=4294967296", false, 0, 0, "bad value \"4294967296\" for threadEndMs"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Timeouts t;
    std::string error;
    EXPECT_EQ(c.ok, ParseTimeouts(c.text, &t, &error));
    EXPECT_EQ(c.error, error);
    EXPECT_EQ(c.ok ? c.workerEventMs : defaults.workerEventMs, t.workerEventMs) << "unchanged after an error";
    EXPECT_EQ(c.ok ? c.threadEndMs : defaults.threadEndMs, t.threadEndMs);
  }
}

// The child waits an hour (threadEndMs) for an event nobody sets, unless its environment shortened the wait: only
// then does it come back within the test's limit.
TEST(TimeoutsTest, AChildWaitsTheTimeItsEnvironmentGives) {
  if (qv::test::ChildRole() == "waits") {
    ApplyTimeoutsFromEnvironment();
    Event never;
    const uint32_t waited = never.Wait(CurrentTimeouts().threadEndMs);
    qv::test::TellParent(waited == kWaitTimeout ? "timed out after " + std::to_string(CurrentTimeouts().threadEndMs)
                                                : "woke");
    return;
  }
  std::vector<std::string> env = qv::test::Process::Environment({"QV_TEST_CHILD", "QV_TIMEOUTS"});
  env.push_back("QV_TEST_CHILD=waits");
  env.push_back("QV_TIMEOUTS=threadEndMs=20");
  qv::test::Process child({"/proc/self/exe", "--gtest_filter=TimeoutsTest.AChildWaitsTheTimeItsEnvironmentGives"},
                          env);
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(child.WaitFor("timed out after 20"));
  EXPECT_EQ(0, child.Wait());
}

// A real program (the registry tool) refuses a QV_TIMEOUTS it cannot read before it does anything.
TEST(TimeoutsTest, AProgramEndsOnABadNameOrValueWithItsMessage) {
  qv::test::TempRoot root;
  struct Case { const char* value; const char* message; };
  const Case cases[] = {
      {"threadEndMs=20,noSuchWaitMs=5", "QV_TIMEOUTS: unknown time-out \"noSuchWaitMs\"\n"},
      {"threadEndMs=twenty", "QV_TIMEOUTS: bad value \"twenty\" for threadEndMs\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const std::string console = root.dir() + "/console.txt";
    std::vector<std::string> env = qv::test::Process::Environment({"QV_TIMEOUTS"});
    env.push_back(std::string("QV_TIMEOUTS=") + c.value);
    qv::test::Process program({QVREG_PATH, "query", "HKLM\\SOFTWARE"}, env, console);
    ASSERT_TRUE(program.started());
    EXPECT_EQ(kExitBadTimeouts, program.Wait());
    EXPECT_EQ(c.message, qv::test::ReadFileText(console));
  }
}

}  // namespace
}  // namespace qv::sys
