// Program start: the readiness wait, a console program's exit code, a child that ends or never gets ready, the
// descriptors and input a child gets, reaping, and where programs are (not) looked for.
#include "platform/ipc/ProgramStart.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ipc/tests/PeerSupport.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace qv::ipc {
namespace {

using namespace std::chrono_literals;

// A bare name, which StartProgram finds beside the test binary; the shadow test below shows that
// PATH plays no part.
constexpr char kPeer[] = "qv_ipc_test_peer";

// The fixture doubles as the body of a child process: started again in the "shadow" role, the
// binary reports from SetUp and exits before a test body can run.
class ProgramStartTest : public qv::test::RootedTest {
 protected:
  void SetUp() override {
    // A child that looks for a program named "shadowprog" which lies in its working folder and on its PATH but
    // not beside it.
    if (qv::test::ChildRole() == "shadow") {
      // The parent test has made this folder before starting the child, so both processes must see
      // the same root.
      const std::string dir = m_root.dir() + "/shadow";
      // _exit skips destructors and gtest's own teardown in the child. The code 2 makes the
      // parent's check for exit code 0 fail.
      if (::chdir(dir.c_str()) != 0) ::_exit(2);
      ::setenv("PATH", dir.c_str(), 1);
      const StartResult bare = StartProgram("shadowprog", {});
      const StartResult relative = StartProgram("./shadowprog", {});
      // The status travels as its number, followed by the error, for example "bare <status>
      // <ENOENT>"; the parent builds the same text from the enum and compares.
      qv::test::TellParent("bare " + std::to_string(static_cast<int>(bare.status)) + " " +
                           std::to_string(bare.error));
      qv::test::TellParent("relative " + std::to_string(static_cast<int>(relative.status)) + " " +
                           std::to_string(relative.error));
      ::_exit(0);
    }
  }
};

TEST_F(ProgramStartTest, WaitsUntilTheQtProgramIsIdleAndLeavesItRunning) {
  StartOptions options;
  options.readyPrefix = kReadyIdle;
  // A generous limit, since this start is meant to succeed and a slow machine should not fail it.
  options.readyLimit = qv::test::kWaitLimit;
  StartResult started = StartProgram(kPeer, {"--window", "start test"}, options);
  ASSERT_EQ(StartStatus::kReady, started.status) << started.error;
  EXPECT_EQ(kReadyIdle, started.report);
  EXPECT_FALSE(started.child.Ended());
  started.child.Kill();
  ASSERT_TRUE(started.child.Wait(qv::test::kWaitLimit));
  // A death by signal is given as 128 plus the signal's number, as shells do: SIGKILL is 9, so the
  // code is 137.
  EXPECT_EQ(128 + SIGKILL, started.child.ExitCode());
}

TEST_F(ProgramStartTest, WithoutTheWaitGivesAConsoleProgramsExitCodeAndReapsIt) {
  // No ready prefix is set, so the start returns with kRunning instead of waiting for a report.
  StartResult started = StartProgram(kPeer, {"--exit", "7"});
  ASSERT_EQ(StartStatus::kRunning, started.status) << started.error;
  ASSERT_TRUE(started.child.Wait(qv::test::kWaitLimit));
  EXPECT_EQ(7, started.child.ExitCode());
  // Reaped by the layer already: nothing is left for anyone else to wait for.
  int status = 0;
  EXPECT_EQ(-1, ::waitpid(started.child.Pid(), &status, WNOHANG));
  EXPECT_EQ(ECHILD, errno);
}

TEST_F(ProgramStartTest, ReturnsAtOnceWhenTheChildEndsBeforeItIsReady) {
  StartOptions options;
  options.readyPrefix = kReadyIdle;
  options.readyLimit = 10 * qv::test::kWaitLimit;  // a wait that ran out would fail the case on CTest's limit
  const StartResult started = StartProgram(kPeer, {"--exit", "5"}, options);
  EXPECT_EQ(StartStatus::kExited, started.status);
  EXPECT_EQ(5, started.child.ExitCode());
}

TEST_F(ProgramStartTest, AChildNeverReadyEndsTheWaitAtItsLimitAndIsLeftRunning) {
  StartOptions options;
  options.readyPrefix = kReadyIdle;
  // Kept short because this wait has to run out in full each time the test runs.
  options.readyLimit = 200ms;
  StartResult started = StartProgram(kPeer, {"--never-ready"}, options);
  ASSERT_EQ(StartStatus::kNotReady, started.status);
  EXPECT_FALSE(started.child.Ended());
  // Running out of time does not end the child, so the test has to do it or the peer would outlive
  // it.
  started.child.Kill();
  EXPECT_TRUE(started.child.Wait(qv::test::kWaitLimit));
}

TEST_F(ProgramStartTest, TheLimitComesFromTheTimeoutsWhenNoneIsGiven) {
  // Here readyLimit stays unset, and the 200 ms come from programReadyMs in the current timeouts.
  // They must be in place before StartProgram is called.
  sys::Timeouts shortened = sys::CurrentTimeouts();
  shortened.programReadyMs = 200;
  sys::ScopedTimeouts scoped(shortened);
  StartOptions options;
  options.readyPrefix = kReadyIdle;
  StartResult started = StartProgram(kPeer, {"--never-ready"}, options);
  EXPECT_EQ(StartStatus::kNotReady, started.status);
  started.child.Kill();
  EXPECT_TRUE(started.child.Wait(qv::test::kWaitLimit));
}

TEST_F(ProgramStartTest, TheChildGetsEmptyInputAndNoDescriptorButOutputAndError) {
  // A descriptor this process could leak: open and inheritable.
  int leak[2];
  ASSERT_EQ(0, ::pipe(leak));
  const std::string report = m_root.dir() + "/fds.txt";
  // Both pipe ends are still open during the start and are closed only once the child has ended,
  // so an inherited one would appear as a further number in the report.
  StartResult started = StartProgram(kPeer, {"--fds", report});
  ASSERT_EQ(StartStatus::kRunning, started.status);
  ASSERT_TRUE(started.child.Wait(qv::test::kWaitLimit));
  EXPECT_EQ(0, started.child.ExitCode());
  ::close(leak[0]);
  ::close(leak[1]);
  std::string text;
  ASSERT_EQ(0, sys::ReadWholeFile(report, &text));
  // Descriptor 0 is present but gives end of input at once, so a child that reads its input cannot
  // hang or take the test's.
  EXPECT_EQ("fds 0 1 2\nstdin empty\n", text);
}

TEST_F(ProgramStartTest, ArgumentsGoAsAListWithoutAShell) {
  // A shell would run the second command and write the file.
  const std::string marker = m_root.dir() + "/shell-ran";
  // The semicolon and the command after it are one argument to the peer, which reads the leading 4
  // and ignores the rest.
  StartResult started = StartProgram(kPeer, {"--exit", "4; touch " + marker});
  ASSERT_EQ(StartStatus::kRunning, started.status);
  ASSERT_TRUE(started.child.Wait(qv::test::kWaitLimit));
  EXPECT_EQ(4, started.child.ExitCode());  // atoi of "4; touch ..."
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ProgramStartTest, NeverStartsAProgramFromTheWorkingFolderOrThePath) {
  const std::string dir = m_root.dir() + "/shadow";
  std::filesystem::create_directories(dir);
  const std::string marker = m_root.dir() + "/shadow-ran";
  {
    // The inner scope closes the file before the child starts: the text is flushed, and Linux
    // refuses to execute a file still open for writing.
    std::ofstream script(dir + "/shadowprog");
    script << "#!/bin/sh\ntouch " << marker << "\n";
  }
  // The script has to be executable, or a lookup that did find it could fail for want of
  // permission and the marker would prove nothing.
  std::filesystem::permissions(dir + "/shadowprog", std::filesystem::perms::owner_all);
  auto child = qv::test::StartThisTestAs("shadow");
  // The child's lines are read in the order it sends them. LineStarting drops lines that do not
  // match, so asking for "relative" first would lose this one.
  EXPECT_EQ("bare " + std::to_string(static_cast<int>(StartStatus::kNotFound)) + " " + std::to_string(ENOENT),
            test::LineStarting(child, "bare "));
  // A relative path with a slash is turned down as an invalid argument, unlike the bare name,
  // which is looked for and not found.
  EXPECT_EQ("relative " + std::to_string(static_cast<int>(StartStatus::kFailed)) + " " + std::to_string(EINVAL),
            test::LineStarting(child, "relative "));
  EXPECT_EQ(0, child.Wait());
  EXPECT_FALSE(std::filesystem::exists(marker));
}

TEST_F(ProgramStartTest, AnAbsolutePathIsTakenAsItIs) {
  StartResult started = StartProgram("/bin/sh", {"-c", "exit 9"});
  ASSERT_EQ(StartStatus::kRunning, started.status);
  ASSERT_TRUE(started.child.Wait(qv::test::kWaitLimit));
  EXPECT_EQ(9, started.child.ExitCode());
  // An absolute path that does not exist gives kNotFound, the same status as a bare name that is
  // not found.
  EXPECT_EQ(StartStatus::kNotFound, StartProgram(m_root.dir() + "/missing", {}).status);
}

}  // namespace
}  // namespace qv::ipc
