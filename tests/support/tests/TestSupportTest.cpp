// The shared test support itself: status codes printed by name, the outside-tool rule, bounded waits, child
// processes and whole files.

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stream/fifo/CEncodeFIFO.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/Files.h"
#include "tests/support/Gstreamer.h"
#include "tests/support/Oracles.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/Shell.h"
#include "tests/support/StatusNames.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;

int32_t Returns(int32_t code) { return code; }

TEST(StatusNamesTest, NamesComeFromTheHeadersTables) {
  EXPECT_EQ("kErrFifoNoFreeEvent", qv::test::StatusName(kErrFifoNoFreeEvent));
  EXPECT_EQ("kEncodeFifoNothingYet", qv::test::StatusName(kEncodeFifoNothingYet));
  EXPECT_EQ("-32410 (kErrFifoNoFreeEvent)", qv::test::DescribeStatus(-32410));
  EXPECT_EQ("", qv::test::StatusName(-1));
  EXPECT_EQ("-1", qv::test::DescribeStatus(-1));
  EXPECT_EQ("", qv::test::StatusName(int64_t{1} << 40));
}

TEST(StatusNamesTest, AFailedComparisonShowsBothCodesByName) {
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(kErrFifoNoFreeEvent, Returns(kErrFifoNoReadEvent)),
                          "-32410 (kErrFifoNoFreeEvent)");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(kErrFifoNoFreeEvent, Returns(kErrFifoNoReadEvent)),
                          "-32409 (kErrFifoNoReadEvent)");
  EXPECT_NONFATAL_FAILURE(EXPECT_EQ(Returns(kErrFifoNoReadEvent), kErrFifoNoFreeEvent),
                          "-32409 (kErrFifoNoReadEvent)");
  EXPECT_NONFATAL_FAILURE(EXPECT_NE(kErrFifoNoFreeEvent, Returns(kErrFifoNoFreeEvent)),
                          "-32410 (kErrFifoNoFreeEvent)");
  EXPECT_EQ("-32410 (kErrFifoNoFreeEvent)", testing::PrintToString(kErrFifoNoFreeEvent));
}

class OraclesTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* value = std::getenv("QV_REQUIRE_ORACLES");
    m_saved = value ? value : "";
    m_wasSet = value != nullptr;
  }
  void TearDown() override {
    if (m_wasSet) ::setenv("QV_REQUIRE_ORACLES", m_saved.c_str(), 1);
    else ::unsetenv("QV_REQUIRE_ORACLES");
  }
  std::string m_saved;
  bool m_wasSet = false;
};

// a tool no machine has
constexpr const char kNoSuchTool[] = "qv-no-such-oracle";

void RequireTheMissingTool() { QV_REQUIRE_ORACLES("sh", kNoSuchTool); }

/// What RequireTheMissingTool reports, kept from the running test.
void RequireTheMissingToolInto(testing::TestPartResultArray* results) {
  testing::ScopedFakeTestPartResultReporter reporter(
      testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, results);
  RequireTheMissingTool();
}

TEST_F(OraclesTest, AMissingToolFailsWhereOraclesAreRequired) {
  EXPECT_EQ(std::string(kNoSuchTool), qv::test::MissingOracles({"sh", kNoSuchTool}));
  EXPECT_EQ("", qv::test::MissingOracles({"sh"}));
  ::setenv("QV_REQUIRE_ORACLES", "1", 1);
  EXPECT_TRUE(qv::test::OraclesRequired());
  testing::TestPartResultArray results;
  RequireTheMissingToolInto(&results);
  ASSERT_EQ(1, results.size());
  EXPECT_TRUE(results.GetTestPartResult(0).fatally_failed());
  EXPECT_NE(nullptr, std::strstr(results.GetTestPartResult(0).message(), "QV_REQUIRE_ORACLES=1): qv-no-such-oracle"));
  EXPECT_NONFATAL_FAILURE(EXPECT_FALSE(qv::test::HaveOracle(kNoSuchTool)), "qv-no-such-oracle");
  EXPECT_TRUE(qv::test::HaveOracle("sh"));
}

TEST_F(OraclesTest, AMissingToolOnlySkipsElsewhere) {
  ::setenv("QV_REQUIRE_ORACLES", "0", 1);
  EXPECT_FALSE(qv::test::OraclesRequired());
  testing::TestPartResultArray results;
  RequireTheMissingToolInto(&results);
  ASSERT_EQ(1, results.size());
  EXPECT_TRUE(results.GetTestPartResult(0).skipped());
  EXPECT_FALSE(qv::test::HaveOracle(kNoSuchTool));  // and no failure recorded
}

TEST(WaitTest, WaitUntilSeesAnotherThreadsChangeAndGivesUpAtItsBound) {
  std::atomic<bool> done{false};
  std::thread setter([&] { done.store(true); });
  EXPECT_TRUE(qv::test::WaitUntil([&] { return done.load(); }));
  setter.join();
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(qv::test::WaitUntil([] { return false; }, 20ms));
  EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
}

TEST(WaitTest, AThreadThatWaitsIsSeenBlockedAndARunningOneIsNot) {
  std::mutex lock;
  std::condition_variable wake;
  bool go = false;
  std::atomic<pid_t> waiter{0};
  std::thread sleeper([&] {
    waiter.store(qv::test::KernelThreadId());
    std::unique_lock<std::mutex> hold(lock);
    wake.wait(hold, [&] { return go; });
  });
  EXPECT_TRUE(qv::test::WaitUntil([&] { return waiter.load() != 0 && qv::test::IsThreadBlocked(waiter.load()); }));
  {
    std::lock_guard<std::mutex> hold(lock);
    go = true;
  }
  wake.notify_one();
  sleeper.join();

  std::atomic<bool> stop{false};
  std::atomic<pid_t> spinner{0};
  std::thread busy([&] {
    spinner.store(qv::test::KernelThreadId());
    while (!stop.load()) {
    }
  });
  ASSERT_TRUE(qv::test::WaitUntil([&] { return spinner.load() != 0; }));
  EXPECT_FALSE(qv::test::IsThreadBlocked(spinner.load()));
  stop.store(true);
  busy.join();
  EXPECT_FALSE(qv::test::IsThreadBlocked(0));
}

TEST(ChildProcessTest, TheChildTalksAndAnswers) {
  if (qv::test::ChildRole() == "echo") {
    qv::test::TellParent("ready");
    qv::test::TellParent("heard " + qv::test::HearParent());
    return;
  }
  qv::test::ChildProcess child = qv::test::StartThisTestAs("echo");
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(child.WaitFor("ready"));
  child.Send("hello");
  EXPECT_EQ("heard hello", child.ReadLine());
  EXPECT_EQ(0, child.Wait());
}

TEST(ChildProcessTest, AReadGivesUpWhenTheChildSaysNothing) {
  if (qv::test::ChildRole() == "silent") {
    qv::test::TellParent("ready");
    (void)qv::test::HearParent();  // until the parent goes
    return;
  }
  qv::test::ChildProcess child = qv::test::StartThisTestAs("silent");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("ready"));  // past gtest's own lines, however slowly the child starts
  EXPECT_FALSE(child.WaitFor("never", 200ms));
  EXPECT_EQ("", child.ReadLine(50ms));
}

// A sharded run's variables would make the child skip its one case (or write the parent's result file).
TEST(ChildProcessTest, TheChildRunsItsCaseWhateverShardThisIs) {
  if (qv::test::ChildRole() == "shard") {
    bool told = false;
    for (char** e = environ; *e; ++e) told = told || std::strncmp(*e, "GTEST_", 6) == 0;
    qv::test::TellParent(told ? "googletest variables" : "none");
    return;
  }
  qv::test::ScopedEnv shards("GTEST_TOTAL_SHARDS", "2");
  qv::test::ScopedEnv index("GTEST_SHARD_INDEX", "1");
  qv::test::ChildProcess child = qv::test::StartThisTestAs("shard");
  ASSERT_TRUE(child.started());
  EXPECT_TRUE(child.WaitFor("none"));
  EXPECT_EQ(0, child.Wait());
}

class ProgramTest : public qv::test::RootedTest {};

TEST_F(ProgramTest, AProgramsConsoleGoesToItsFile) {
  const std::string console = m_root.dir() + "/console.txt";
  qv::test::Process program({"/bin/sh", "-c", "echo out; echo err >&2; exit 3"}, qv::test::Process::Environment(),
                            console);
  ASSERT_TRUE(program.started());
  EXPECT_EQ(3, program.Wait());
  EXPECT_EQ("out\nerr\n", qv::test::ReadFileText(console));
}

TEST_F(ProgramTest, FilesAndShellOutputRoundTrip) {
  const std::string path = m_root.dir() + "/bytes.bin";
  const std::vector<uint8_t> bytes = {0x00, 0xFF, 0x0A, 0x0D, 0x1A};
  ASSERT_TRUE(qv::test::WriteFileBytes(path, bytes));
  EXPECT_EQ(bytes, qv::test::ReadFileBytes(path));
  EXPECT_TRUE(qv::test::ReadFileBytes(m_root.dir() + "/missing").empty());
  int status = -1;
  EXPECT_EQ("a\n", qv::test::ShellOutput("echo a; exit 2", &status));
  EXPECT_EQ(2, status);
  EXPECT_EQ("<failed: false>", qv::test::Capture("false"));
  EXPECT_EQ(0, qv::test::RunShell("true"));
}

// The second decoder: silent on a good VOB (its file name quoted for the shell), and it says what went wrong with a
// file that is no stream.
TEST_F(ProgramTest, GStreamerDecodesAGoodStreamAndReportsABadOne) {
  QV_REQUIRE_ORACLES("gst-launch-1.0", "ffmpeg");
  const std::string vob = m_root.dir() + "/it's a.vob";
  ASSERT_TRUE(qv::test::Ffmpeg("-f lavfi -i testsrc=size=352x240:rate=30000/1001 -f lavfi -i sine=sample_rate=48000 "
                               "-t 0.5 -c:v mpeg2video -c:a ac3 -f dvd \"" + vob + "\""));
  EXPECT_EQ("", qv::test::GstDecodeProblems(vob));

  const std::string text = m_root.dir() + "/text.vob";
  ASSERT_TRUE(qv::test::WriteFileBytes(text, std::vector<uint8_t>(4096, 'x')));
  const std::string problems = qv::test::GstDecodeProblems(text);
  EXPECT_NE(std::string::npos, problems.find("ERROR")) << problems;
  EXPECT_EQ(std::string::npos, problems.find("(exit status 0)")) << problems;
}

}  // namespace
