/*
 * Checks mutexes that several handles share through a name, between threads and between processes.
 * Handles created under one name contend for the same mutex, and the name lasts as long as one of
 * them is open. A holder that ends without releasing leaves the mutex abandoned, which the next
 * waiter to gain it is told. For the case of a killed process the test program starts itself again
 * in a role, and parent and child take turns by messages, so that each step is known to be done
 * before the next begins.
 */
#include "platform/sys/NamedMutex.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Paths.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"

namespace qv::sys {
namespace {

constexpr char kLogMutex[] = "QVM-LogFileWrite";

class NamedMutexTest : public test::RootedTest {
 protected:
  // A child started by StartChild() plays `role` in the parent's roots, where the names live.
  bool IsChild(const std::string& role) { return test::ChildRole() == role; }
  // Ends the child with _exit, so that neither the rest of the test nor the normal shutdown of the
  // test program runs in it. An ASSERT that fails inside body leaves only body, so the failure
  // still reaches the exit code as 1.
  template <typename Body>
  [[noreturn]] void RunChild(Body body) {
    body();
    ::_exit(HasFailure() ? 1 : 0);
  }
  test::ChildProcess StartChild(const std::string& role) { return test::StartThisTestAs(role); }
};

TEST_F(NamedMutexTest, ExistsWhileAnyHandleIsOpen) {
  // Starts as the opposite of the expected answer, so a Create that failed to set it would be
  // noticed.
  bool existed = true;
  auto first = NamedMutex::Create(kLogMutex, &existed);
  ASSERT_TRUE(first);
  EXPECT_FALSE(existed);
  EXPECT_EQ(kErrorSuccess, GetLastError());

  auto second = NamedMutex::Create(kLogMutex, &existed);
  ASSERT_TRUE(second);
  EXPECT_TRUE(existed);
  EXPECT_EQ(kErrorAlreadyExists, GetLastError());

  first.reset();
  // The handle from Open is a temporary that closes with this statement, so from here second alone
  // keeps the name alive.
  EXPECT_TRUE(NamedMutex::Open(kLogMutex));
  second.reset();
  EXPECT_FALSE(NamedMutex::Open(kLogMutex));
  EXPECT_EQ(kErrorFileNotFound, GetLastError());

  auto again = NamedMutex::Create(kLogMutex, &existed);
  ASSERT_TRUE(again);
  EXPECT_FALSE(existed);
}

TEST_F(NamedMutexTest, NamesAreDistinctAndStayFlatFilesOfTheUser) {
  // Names that a careless mapping to file names would merge or turn into paths.
  const std::vector<std::string> names = {
      "QvMpgCtrl",   "Global\\QvMpgCtrl", "Global/QvMpgCtrl", "QV-Manager Manager Parameter",
      "QV-Manager%20Manager%20Parameter", "..", "../outside", "\xC3\x9C" "ber",
  };
  // The handles stay open while further names are created: two names that fell on one file would
  // show up as existed on the later one.
  std::vector<std::unique_ptr<NamedMutex>> held;
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    bool existed = true;
    held.push_back(NamedMutex::Create(name, &existed));
    ASSERT_TRUE(held.back());
    EXPECT_FALSE(existed);
  }
  // Each name must also find its own mutex again, so the mapping has to be repeatable as well as
  // distinct.
  for (const auto& name : names) {
    SCOPED_TRACE(name);
    bool existed = false;
    EXPECT_TRUE(NamedMutex::Create(name, &existed));
    EXPECT_TRUE(existed);
  }
  namespace fs = std::filesystem;
  // A name with a slash or backslash must not have made a folder: every entry has to be a plain
  // file of mode 0600.
  for (const auto& entry : fs::directory_iterator(RuntimeDir())) {
    SCOPED_TRACE(entry.path().string());
    EXPECT_TRUE(entry.is_regular_file());
    EXPECT_EQ(fs::perms::owner_read | fs::perms::owner_write, entry.status().permissions());
  }
  // This is where "../outside" would land if it were taken as a path relative to the runtime
  // directory.
  EXPECT_FALSE(fs::exists(fs::path(RuntimeDir()).parent_path() / "outside"));
}

TEST_F(NamedMutexTest, HoldingThreadReentersThroughAnyHandle) {
  auto a = NamedMutex::Create("m");
  auto b = NamedMutex::Create("m");
  ASSERT_TRUE(a && b);
  // Three levels are gained, two through a and one through b. One release through each leaves one
  // level, which still keeps the other thread out.
  EXPECT_EQ(kWaitObject0, a->Wait(0));
  EXPECT_EQ(kWaitObject0, a->Wait(kInfinite));
  EXPECT_EQ(kWaitObject0, b->Wait(10));
  EXPECT_TRUE(b->Release());
  EXPECT_TRUE(a->Release());
  std::thread([&] { EXPECT_EQ(kWaitTimeout, a->Wait(0)); }).join();  // one level still held
  EXPECT_TRUE(a->Release());
  EXPECT_FALSE(a->Release());
  EXPECT_EQ(kErrorNotOwner, GetLastError());
  std::thread([&] {
    EXPECT_EQ(kWaitObject0, a->Wait(0));
    EXPECT_TRUE(a->Release());
  }).join();
}

TEST_F(NamedMutexTest, OtherThreadTimesOutThenGainsItOnRelease) {
  auto m = NamedMutex::Create(kLogMutex);
  ASSERT_TRUE(m);
  ASSERT_EQ(kWaitObject0, m->Wait(kInfinite));
  // Set after the two timed tries, so that the main thread's release cannot come early and let one
  // of them succeed.
  Event timedOut;
  std::thread other([&] {
    EXPECT_EQ(kWaitTimeout, m->Wait(0));
    EXPECT_EQ(kWaitTimeout, m->Wait(30));
    EXPECT_FALSE(m->Release());
    timedOut.Set();
    EXPECT_EQ(kWaitObject0, m->Wait(kInfinite));
    EXPECT_TRUE(m->Release());
  });
  EXPECT_EQ(kWaitObject0, timedOut.Wait(kInfinite));
  EXPECT_TRUE(m->Release());
  other.join();
}

TEST_F(NamedMutexTest, SerialisesThreadsOnOneHandle) {
  auto m = NamedMutex::Create(kLogMutex);
  ASSERT_TRUE(m);
  int counter = 0;  // plain on purpose: only the mutex orders the threads' updates
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        ASSERT_EQ(kWaitObject0, m->Wait(kInfinite));
        ASSERT_EQ(kWaitObject0, m->Wait(kInfinite));
        // Reading, yielding and writing apart widens the gap in which a second thread could read
        // the same value and one update be lost. With exclusion the 4 threads of 200 rounds reach
        // 800.
        int seen = counter;
        std::this_thread::yield();
        counter = seen + 1;
        EXPECT_TRUE(m->Release());
        EXPECT_TRUE(m->Release());
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(800, counter);
}

TEST_F(NamedMutexTest, ThreadThatEndsHoldingItAbandonsIt) {
  auto m = NamedMutex::Create(kLogMutex);
  ASSERT_TRUE(m);
  std::thread([&] {
    EXPECT_EQ(kWaitObject0, m->Wait(0));
    EXPECT_EQ(kWaitObject0, m->Wait(0));
  }).join();
  // The first wait after the holder's end gains the mutex and reports the abandonment; the later
  // Wait(0) below gets the ordinary result again.
  EXPECT_EQ(kWaitAbandoned0, m->Wait(0));
  EXPECT_TRUE(m->Release());  // the caller holds one level, not the dead thread's two
  EXPECT_FALSE(m->Release());
  EXPECT_EQ(kWaitObject0, m->Wait(0));
  EXPECT_TRUE(m->Release());
}

TEST_F(NamedMutexTest, ClosingTheHoldingHandleReleasesIt) {
  auto a = NamedMutex::Create("m");
  auto b = NamedMutex::Create("m");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(kWaitObject0, a->Wait(0));
  EXPECT_EQ(kWaitObject0, a->Wait(0));
  // Closing the handle gives up both levels although the thread that gained them lives on. The
  // next gain is therefore an ordinary one and not an abandoned one.
  a.reset();
  std::thread([&] {
    EXPECT_EQ(kWaitObject0, b->Wait(0));
    EXPECT_TRUE(b->Release());
  }).join();
}

TEST_F(NamedMutexTest, ProcessKilledHoldingItAbandonsIt) {
  // The child runs this same test and must branch off here, or it would start a child in its turn.
  if (IsChild("holder")) {
    RunChild([] {
      bool existed = false;
      auto m = NamedMutex::Create(kLogMutex, &existed);
      ASSERT_TRUE(m);
      EXPECT_TRUE(existed);
      EXPECT_EQ(kWaitTimeout, m->Wait(20));
      test::TellParent("busy");
      ASSERT_EQ("take", test::HearParent());
      ASSERT_EQ(kWaitObject0, m->Wait(kInfinite));
      test::TellParent("held");
      test::HearParent();  // killed while waiting here
    });
  }
  auto m = NamedMutex::Create(kLogMutex);
  ASSERT_TRUE(m);
  ASSERT_EQ(kWaitObject0, m->Wait(0));
  // The mutex is held before the child starts, so the child's 20 ms try is sure to time out. The
  // release comes before "take", so its endless wait can then end.
  auto child = StartChild("holder");
  ASSERT_TRUE(child.started());
  ASSERT_TRUE(child.WaitFor("busy"));
  EXPECT_TRUE(m->Release());
  child.Send("take");
  ASSERT_TRUE(child.WaitFor("held"));
  EXPECT_EQ(kWaitTimeout, m->Wait(10));

  // The holder is killed once the waiter is about to wait: it is then blocked, or gains the mutex from the dead
  // holder at its first try. Either way it must be told of the abandonment.
  Event waiting;
  std::thread waiter([&] {
    waiting.Set();
    EXPECT_EQ(kWaitAbandoned0, m->Wait(10000));
    EXPECT_TRUE(m->Release());
  });
  EXPECT_EQ(kWaitObject0, waiting.Wait(kInfinite));
  child.Kill();
  // The child was killed and has no exit code of its own; -1 is the result expected for that.
  EXPECT_EQ(-1, child.Wait());
  waiter.join();
  // The waiter has taken and released the mutex since, so the abandonment is not reported a second
  // time.
  EXPECT_EQ(kWaitObject0, m->Wait(0));
  EXPECT_TRUE(m->Release());
}

}  // namespace
}  // namespace qv::sys
