// Automation between processes: the class keys, running classes, single- and multiple-instance servers started
// from the class registry, calls served one at a time inside a modal dialog, failures that reach their caller
// only, and the release that ends a server started for automation.
#include "platform/ipc/Automation.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <functional>
#include <thread>

#include "platform/ipc/ClassRegistry.h"
#include "platform/ipc/PollLoop.h"
#include "platform/ipc/WindowDirectory.h"
#include "platform/ipc/tests/PeerSupport.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace qv::ipc {
namespace {

using qv::test::ChildRole;
using qv::test::HearParent;
using qv::test::TellParent;
using test::LineStarting;
using test::PeerLink;
using test::PeerProcess;

constexpr char kSingle[] = "QvTest.Single";
constexpr char kMulti[] = "QvTest.Multi";
// The class ids are needed only where a test writes or reads registry keys; clients create objects
// by the program ids above.
constexpr char kSingleClsid[] = "{0B1E2C3D-4F50-4A61-8B72-9C83D4E5F601}";
constexpr char kMultiClsid[] = "{0B1E2C3D-4F50-4A61-8B72-9C83D4E5F602}";

// The cast keeps a negative code at eight digits: E_UNEXPECTED gives "8000ffff".
std::string Hex(int32_t scode) {
  char text[16];
  std::snprintf(text, sizeof text, "%08x", static_cast<uint32_t>(scode));
  return text;
}

/// The SCODE of the automation failure `call` throws; 0 when it throws none.
int32_t FailureOf(const std::function<void()>& call) {
  // Only AutomationFailure is turned into a code; another exception passes through and fails the
  // test.
  try {
    call();
  } catch (const AutomationFailure& failure) {
    return failure.scode();
  }
  return 0;
}

// Member 1 adds one to the object's own counter and hands it back, so the number tells which
// clients share an object: two clients of one object see 1 and 2, clients of separate objects see
// 1 and 1. Echo calls and refused calls do not count. The start value of -1 shows up when the
// server writes nothing.
int32_t Count(DispatchDriver& driver) {
  int32_t count = -1;
  EXPECT_EQ(0, driver.Invoke(1, {DispatchDriver::Arg::Ref(&count)}));
  return count;
}

// The process id of the server behind the driver; it stays 0 when the call writes none.
int32_t Pid(DispatchDriver& driver) {
  int32_t pid = 0;
  driver.Invoke(4, {DispatchDriver::Arg::Ref(&pid)});
  return pid;
}

/// Sends `command` to a client process and waits for its `answer`.
bool Ask(qv::test::Process& client, const std::string& command, const std::string& answer) {
  // The answer need not be the client's own line: a server that the client started writes to the
  // same output, so a test can send "release" and wait for "final release".
  client.Send(command);
  return client.WaitFor(answer);
}

/// Waits until the peer's held call shows its window, then closes that window, which ends the call.
void EndHold() {
  std::optional<WindowRef> hold;
  // The call is started elsewhere and its window takes time to appear, hence the polling. A failed
  // ASSERT leaves only this helper; the test is marked as failed, but its body goes on.
  ASSERT_TRUE(qv::test::WaitUntil([&] { return (hold = FindWindowByTitle("peer hold")).has_value(); }));
  ASSERT_TRUE(PostWindowRequest(*hold, WindowRequest::kClose));
}

class AutomationTest : public qv::test::RootedTest {
 protected:
  // The test program starts itself again under a role, and the child reaches this same SetUp. Each
  // role ends in _exit, so a child never runs the test body and skips the destructors and exit
  // handlers.
  void SetUp() override {
    // Holds the single-instance class running until the parent speaks or goes.
    if (ChildRole() == "holder") {
      PollLoop loop;
      ScopedThreadHook hook(loop);
      // The factory makes no object because nobody asks this process for one; the loop is not run
      // either. The registration counts as live merely because the process is.
      ClassFactory factory(kSingle, Instancing::kSingle, [] { return nullptr; });
      std::string error;
      TellParent(factory.RegisterRunning(&error) ? "registered" : "refused");
      HearParent();
      ::_exit(0);
    }
    // A client process, driven line by line: "create PROGID", "count", "echo V", "hold", "pid", "release".
    if (ChildRole() == "client") {
      // One driver serves all commands, so "create" attaches it and the later commands use the
      // same object until "release".
      DispatchDriver driver;
      for (std::string command; !(command = HearParent()).empty();) {
        try {
          if (command.rfind("create ", 0) == 0) {
            int32_t scode = 0;
            TellParent(driver.CreateDispatch(command.substr(7), &scode) ? "created" : "not created " + Hex(scode));
          } else if (command == "count") {
            TellParent("count " + std::to_string(Count(driver)));
          } else if (command.rfind("echo ", 0) == 0) {
            const int32_t value = std::stoi(command.substr(5));
            int32_t out = 0;
            const int32_t result = driver.Invoke(2, {DispatchDriver::Arg::In(value), DispatchDriver::Arg::Ref(&out)});
            // Reports the return value and then the by-reference result, so "echo 5" is answered
            // with "echo 5 11".
            TellParent("echo " + std::to_string(result) + " " + std::to_string(out));
          } else if (command == "hold") {
            TellParent("held " + std::to_string(driver.Invoke(3)));
          } else if (command == "pid") {
            TellParent("pid " + std::to_string(Pid(driver)));
          } else if (command == "release") {
            driver.ReleaseDispatch();
            TellParent("released");
          }
        } catch (const AutomationFailure& failure) {
          // The failure is caught for each command, so the client reports it and goes on
          // listening.
          TellParent("failure " + Hex(failure.scode()));
        }
      }
      ::_exit(0);
    }
  }

  // The name of the link chooses how the peer behaves: the tests use "peer-single" and
  // "peer-multi" for servers that serve, and "peer-exit" for one that ends at start.
  void RegisterPeer(const std::string& progId, const std::string& clsid, const std::string& linkName) {
    ASSERT_EQ(0, RegisterServerClass({progId, clsid, PeerLink(m_root.dir(), linkName)}));
  }
};

// Reads the keys through the separate qvreg program, so the test sees what another process finds
// in the registry and not just what this one remembers. The exit code is 0 for a key that exists
// and 1 for a missing one.
std::string Query(const std::string& key, const std::string& console, int* exitCode) {
  qv::test::Process qvreg({QVREG_PATH, "query", key, "/s"}, qv::test::Process::Environment(), console);
  *exitCode = qvreg.Wait();
  // Read only after the wait, when the program has written all its output.
  std::string text;
  (void)sys::ReadWholeFile(console, &text);
  return text;
}

TEST_F(AutomationTest, ClassKeysAreWrittenAndRemovedAsARegisteringProgramDoes) {
  const std::string console = m_root.dir() + "/qvreg.txt";
  ASSERT_EQ(0, RegisterServerClass({kSingle, kSingleClsid, "/opt/qv/bin/peer"}));
  int rc = -1;
  std::string text = Query(std::string("HKCR\\") + kSingle, console, &rc);
  EXPECT_EQ(0, rc);
  EXPECT_NE(std::string::npos, text.find("CLSID")) << text;
  EXPECT_NE(std::string::npos, text.find(kSingleClsid)) << text;
  text = Query(std::string("HKCR\\CLSID\\") + kSingleClsid, console, &rc);
  EXPECT_EQ(0, rc);
  for (const char* want : {"InprocHandler32", "LocalServer32", "/opt/qv/bin/peer", "ProgID", kSingle}) {
    EXPECT_NE(std::string::npos, text.find(want)) << want << " in\n" << text;
  }
  EXPECT_EQ("/opt/qv/bin/peer", LocalServerPath(kSingle));

  ASSERT_EQ(0, UnregisterServerClass(kSingle, kSingleClsid));
  Query(std::string("HKCR\\") + kSingle, console, &rc);
  EXPECT_EQ(1, rc);
  Query(std::string("HKCR\\CLSID\\") + kSingleClsid, console, &rc);
  EXPECT_EQ(1, rc);
  Query("HKCR\\CLSID", console, &rc);
  EXPECT_EQ(0, rc);  // only the class's own keys went
  EXPECT_EQ("", LocalServerPath(kSingle));
  EXPECT_EQ(0, UnregisterServerClass(kSingle, kSingleClsid));  // already gone: no error
}

TEST_F(AutomationTest, ALiveRegistrationIsKeptADeadOneIsReplaced) {
  auto holder = qv::test::StartThisTestAs("holder");
  // Without this wait the factory below could register first, and the holder would be the one
  // refused.
  ASSERT_TRUE(holder.WaitFor("registered"));
  PollLoop loop;
  ScopedThreadHook hook(loop);
  ClassFactory factory(kSingle, Instancing::kSingle, [] { return nullptr; });
  std::string error;
  EXPECT_FALSE(factory.RegisterRunning(&error));
  EXPECT_NE(std::string::npos, error.find("running endpoint")) << error;
  holder.Kill();
  holder.Wait();
  // The factory that was refused is used again, so a refusal must leave it able to register later.
  EXPECT_TRUE(factory.RegisterRunning(&error)) << error;
}

TEST_F(AutomationTest, ASingleInstanceServerServesEveryClientOneObjectAndEndsAfterTheLastRelease) {
  RegisterPeer(kSingle, kSingleClsid, "peer-single");
  auto a = qv::test::StartThisTestAs("client");
  auto b = qv::test::StartThisTestAs("client");
  ASSERT_TRUE(Ask(a, std::string("create ") + kSingle, "created"));
  EXPECT_TRUE(Ask(a, "count", "count 1"));
  ASSERT_TRUE(Ask(b, std::string("create ") + kSingle, "created"));
  // A count of 2 on b's first call proves that b shares a's object; an object of its own would
  // have said 1.
  EXPECT_TRUE(Ask(b, "count", "count 2"));
  // Member 2 returns its argument and sets the second one to twice the value plus one: 5 gives 11
  // and 7 gives 15. Two clients with different values show that the answers are not mixed up.
  EXPECT_TRUE(Ask(a, "echo 5", "echo 5 11"));
  EXPECT_TRUE(Ask(b, "echo 7", "echo 7 15"));
  a.Send("pid");
  b.Send("pid");
  const std::string pidA = LineStarting(a, "pid ");
  EXPECT_NE("", pidA);
  EXPECT_EQ(pidA, LineStarting(b, "pid "));
  // Equal ids alone would not show that the object lives outside the client, so the id is also
  // compared with a's own.
  EXPECT_NE("pid " + std::to_string(a.pid()), pidA);

  // The server, started by a, writes to a's output. One release leaves the object; the last ends the server.
  EXPECT_TRUE(Ask(b, "release", "released"));
  // The count goes on from 2 to 3, so b's release neither ended nor replaced the object; the echo
  // calls in between added nothing.
  EXPECT_TRUE(Ask(a, "count", "count 3"));
  EXPECT_TRUE(Ask(a, "release", "final release"));
  EXPECT_TRUE(a.WaitFor("exit"));
}

TEST_F(AutomationTest, AKilledClientsReleaseRunsTheFinalRelease) {
  RegisterPeer(kSingle, kSingleClsid, "peer-single");
  auto a = qv::test::StartThisTestAs("client");
  ASSERT_TRUE(Ask(a, std::string("create ") + kSingle, "created"));
  // An answered call proves that the object is in use before its client is killed.
  ASSERT_TRUE(Ask(a, "count", "count 1"));
  a.Kill();
  a.Wait();
  // The client is dead by now; these lines come from the server, which still writes to the output
  // it took over from a.
  EXPECT_TRUE(a.WaitFor("final release"));
  EXPECT_TRUE(a.WaitFor("exit"));
}

TEST_F(AutomationTest, AServerTheUserStartedGoesOnAfterTheLastRelease) {
  // No class is registered here, so creation can succeed only through the running server.
  PeerProcess server({"--serve"});
  DispatchDriver driver;
  int32_t scode = 0;
  ASSERT_TRUE(driver.CreateDispatch(kSingle, &scode)) << Hex(scode);
  EXPECT_EQ(1, Count(driver));
  driver.ReleaseDispatch();
  EXPECT_TRUE(server.WaitFor("final release"));
  // The answer shows that the process outlived its object.
  EXPECT_TRUE(Ask(server, "ping", "pong"));
  // A new client gets a new object.
  ASSERT_TRUE(driver.CreateDispatch(kSingle, &scode)) << Hex(scode);
  // The old object would have said 2.
  EXPECT_EQ(1, Count(driver));
}

TEST_F(AutomationTest, EachCreationOfAMultipleInstanceClassStartsAServerOfItsOwn) {
  RegisterPeer(kMulti, kMultiClsid, "peer-multi");
  DispatchDriver first, second;
  int32_t scode = 0;
  ASSERT_TRUE(first.CreateDispatch(kMulti, &scode)) << Hex(scode);
  ASSERT_TRUE(second.CreateDispatch(kMulti, &scode)) << Hex(scode);
  EXPECT_EQ(1, Count(first));
  EXPECT_EQ(1, Count(second));
  // The first counter moves from 1 to 2 after the second object was counted, so the two share no
  // state.
  EXPECT_EQ(2, Count(first));
  const int32_t pid1 = Pid(first), pid2 = Pid(second);
  EXPECT_NE(pid1, pid2);
  EXPECT_NE(0, pid1);
  EXPECT_NE(0, pid2);
}

TEST_F(AutomationTest, CallsAreServedInsideTheServersModalDialogOneAtATime) {
  PeerProcess server({"--serve", "--modal"});
  ASSERT_TRUE(server.WaitFor("modal open"));
  int32_t held = 0, count = 0;
  // The held call blocks its caller until EndHold, so each client has its own thread. The results
  // go into locals that are read only after the joins.
  std::thread first([&] {
    DispatchDriver driver;
    if (driver.CreateDispatch(kSingle)) held = driver.Invoke(3);
  });
  // The second client starts only when the first call is running, which fixes the order checked
  // below.
  ASSERT_TRUE(server.WaitFor("start 3 modal=1"));
  std::thread second([&] {
    DispatchDriver driver;
    if (driver.CreateDispatch(kSingle)) count = Count(driver);
  });
  // The second call has come while the first runs: it waits for its turn.
  ASSERT_TRUE(server.WaitFor("arrived 1"));
  EndHold();
  std::vector<std::string> after;
  for (int i = 0; i < 4; ++i) after.push_back(server.ReadLine());
  // ReadLine takes the lines as they come, so this checks the exact order: the held call finishes
  // before the count starts, although the count arrived during it. Both report modal=1, so both
  // ran inside the dialog.
  EXPECT_EQ((std::vector<std::string>{"closed peer hold", "finish 3", "start 1 modal=1", "finish 1"}), after);
  first.join();
  second.join();
  // 777 is what the peer's held call returns once its window has been closed.
  EXPECT_EQ(777, held);
  EXPECT_EQ(1, count);
}

TEST_F(AutomationTest, AFailedCallFailsForItsCallerOnly) {
  PeerProcess server({"--serve"});
  DispatchDriver a, b;
  ASSERT_TRUE(a.CreateDispatch(kSingle));
  ASSERT_TRUE(b.CreateDispatch(kSingle));
  using Arg = DispatchDriver::Arg;
  // Four refusals: an unknown member, no argument where one is due, one argument where two are
  // due, and a plain value where a reference is expected.
  EXPECT_EQ(DISP_E_MEMBERNOTFOUND, FailureOf([&] { a.Invoke(99); }));
  EXPECT_EQ(DISP_E_BADPARAMCOUNT, FailureOf([&] { a.Invoke(1); }));
  EXPECT_EQ(DISP_E_BADPARAMCOUNT, FailureOf([&] { a.Invoke(2, {Arg::In(1)}); }));
  EXPECT_EQ(DISP_E_TYPEMISMATCH, FailureOf([&] { a.Invoke(1, {Arg::In(1)}); }));
  // The first number b sees is 1, so a's refused calls neither counted nor harmed b's connection.
  EXPECT_EQ(1, Count(b));

  // A call that outlasts its caller's time-out fails; its late answer is never taken for the next call's.
  {
    sys::Timeouts shortened = sys::CurrentTimeouts();
    shortened.automationCallMs = 200;
    sys::ScopedTimeouts scoped(shortened);
    // Only the caller gives up; the server goes on with the held call until its window is closed.
    EXPECT_EQ(RPC_E_TIMEOUT, FailureOf([&] { a.Invoke(3); }));
  }
  EndHold();
  // Waits until the abandoned call has ended, so that its late answer is on its way before the
  // next call is made.
  ASSERT_TRUE(server.WaitFor("finish 3"));
  int32_t out = 0;
  // The late answer carries 777. If it were taken for this call's, the result would be 777 and not
  // 5.
  EXPECT_EQ(5, a.Invoke(2, {Arg::In(5), Arg::Ref(&out)}));
  EXPECT_EQ(11, out);
  EXPECT_EQ(2, Count(b));
  EXPECT_EQ(3, Count(a));

  // A server that died fails every caller's next call.
  server.Kill();
  server.Wait();
  // The first call after the server's death reports the lost connection and detaches the driver.
  // The next one fails with E_UNEXPECTED, since there is nothing left to call.
  EXPECT_EQ(RPC_E_DISCONNECTED, FailureOf([&] { a.Invoke(1, {Arg::Ref(&out)}); }));
  EXPECT_EQ(RPC_E_DISCONNECTED, FailureOf([&] { b.Invoke(1, {Arg::Ref(&out)}); }));
  EXPECT_FALSE(a.Attached());
  EXPECT_EQ(E_UNEXPECTED, FailureOf([&] { a.Invoke(1, {Arg::Ref(&out)}); }));
}

TEST_F(AutomationTest, AClientStartedWithShortenedTimeOutsTakesThem) {
  PeerProcess server({"--serve"});
  std::vector<std::string> env = qv::test::Process::Environment({"QV_TEST_CHILD", "QV_TIMEOUTS"});
  env.push_back("QV_TEST_CHILD=client");
  // The short time-out reaches the client through its environment alone; this process keeps its
  // own.
  env.push_back("QV_TIMEOUTS=automationCallMs=200");
  // Starts this same program, limited to this one test, whose SetUp then takes the client role
  // from the environment.
  qv::test::Process client(
      {"/proc/self/exe", "--gtest_filter=AutomationTest.AClientStartedWithShortenedTimeOutsTakesThem"}, env);
  ASSERT_TRUE(Ask(client, std::string("create ") + kSingle, "created"));
  EXPECT_TRUE(Ask(client, "hold", "failure " + Hex(RPC_E_TIMEOUT)));
  EndHold();
  EXPECT_TRUE(server.WaitFor("finish 3"));
}

TEST_F(AutomationTest, CreationFailsForAClassNotRegisteredAndAtOnceForAServerThatEndsAtStart) {
  DispatchDriver driver;
  int32_t scode = 0;
  // No registry entry and no running server exist for this name, so there is nothing to start.
  EXPECT_FALSE(driver.CreateDispatch("QvTest.Nowhere", &scode));
  EXPECT_EQ(REGDB_E_CLASSNOTREG, scode);

  sys::Timeouts longer = sys::CurrentTimeouts();
  // With a start limit ten times the tests' own, the creation below can fail promptly only if the
  // server's end is noticed, not by running out of time.
  longer.automationStartMs = 10 * static_cast<uint32_t>(qv::test::kWaitLimit.count());  // never reached
  sys::ScopedTimeouts scoped(longer);
  RegisterPeer(kSingle, kSingleClsid, "peer-exit");
  EXPECT_FALSE(driver.CreateDispatch(kSingle, &scode));
  EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE, scode);
  // Registers the same class again with a path that does not exist: a server that cannot be
  // started gives the same code as one that ends at once.
  ASSERT_EQ(0, RegisterServerClass({kSingle, kSingleClsid, m_root.dir() + "/no-such-server"}));
  EXPECT_FALSE(driver.CreateDispatch(kSingle, &scode));
  EXPECT_EQ(CO_E_SERVER_EXEC_FAILURE, scode);
}

TEST(OleSwitchesTest, TheAutomationSwitchAsTheParserReportsIt) {
  struct Case {
    std::vector<std::string> args;
    bool automated, embedded;
  };
  // A switch needs a leading "/" or "-", matches in either letter case and only as a whole word,
  // and may stand anywhere among the arguments.
  const Case cases[] = {
      {{}, false, false},
      {{"/Automation"}, true, false},
      {{"-automation"}, true, false},
      {{"/AUTOMATION", "file.vel"}, true, false},
      {{"/Embedding"}, false, true},
      {{"Automation"}, false, false},
      {{"/Automationx"}, false, false},
      {{"/BATCH", "-Automation"}, true, false},
  };
  for (const auto& c : cases) {
    // The first case has no arguments, so taking its first element for the trace would read
    // outside the vector.
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args[0]);
    const OleSwitches switches = ParseOleSwitches(c.args);
    EXPECT_EQ(c.automated, switches.runAutomated);
    EXPECT_EQ(c.embedded, switches.runEmbedded);
  }
}

TEST(AppLockTest, TheLastUnlockTellsTheApplicationUnlessTheUserHasControl) {
  int released = 0;
  SetAppReleasedHandler([&] { ++released; });
  // The order matters: with the user in control the handler stays silent, so the count is still 0
  // when the second pass starts and the checks inside the loop hold in both passes.
  for (bool user : {true, false}) {
    SetUserControl(user);
    LockApp();
    LockApp();
    UnlockApp();
    // Two locks and one unlock leave a count of 1, which must not yet tell the application.
    EXPECT_EQ(0, released);
    EXPECT_EQ(1, AppLockCount());
    UnlockApp();
    EXPECT_EQ(user ? 0 : 1, released);
  }
  // The handler refers to the local counter and would outlive it; the lock state is shared by the
  // process, so both settings are put back for later tests.
  SetAppReleasedHandler(nullptr);
  SetUserControl(false);
}

}  // namespace
}  // namespace qv::ipc
