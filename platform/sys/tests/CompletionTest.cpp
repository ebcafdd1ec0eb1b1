#include "platform/sys/Completion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Thread.h"
#include "tests/support/Wait.h"

namespace qv::sys {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kSlack = 2000;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// The waits a thread can make, each given a short time-out and whether it is alertable.
struct WaitKind {
  const char* name;
  std::function<uint32_t(Event& idle, uint32_t ms, bool alertable)> wait;
  uint32_t timedOut;  // what the wait returns when nothing happened
};

const WaitKind kWaitKinds[] = {
    {"Event::Wait", [](Event& e, uint32_t ms, bool a) { return e.Wait(ms, a); }, kWaitTimeout},
    {"WaitForAny",
     [](Event& e, uint32_t ms, bool a) {
       Waitable* objects[] = {&e};
       return WaitForAny(objects, ms, a);
     },
     kWaitTimeout},
    {"SleepEx", [](Event&, uint32_t ms, bool a) { return SleepEx(ms, a); }, 0},
};

TEST(CompletionTest, RunsOnlyInsideTheTargetsAlertableWaitOnThatThread) {
  for (const WaitKind& kind : kWaitKinds) {
    SCOPED_TRACE(kind.name);
    Event posted, idle;
    std::atomic<uint32_t> ranOn{0};
    std::atomic<uint32_t> nonAlertable{0}, alertable{0}, afterwards{0};
    std::atomic<bool> ranDuringNonAlertable{false};
    Thread target(
        [&] {
          if (posted.Wait(5000) != kWaitObject0) return 1u;
          nonAlertable = kind.wait(idle, 30, false);
          ranDuringNonAlertable = ranOn.load() != 0;
          alertable = kind.wait(idle, 5000, true);
          afterwards = kind.wait(idle, 0, true);
          return 0u;
        },
        false);
    EXPECT_NE(0u, PostCompletion(target.Id(), [&] { ranOn = CurrentThreadId(); }));
    posted.Set();
    ASSERT_EQ(kWaitObject0, target.Join(5000));
    EXPECT_EQ(kind.timedOut, nonAlertable.load());
    EXPECT_FALSE(ranDuringNonAlertable.load());
    EXPECT_EQ(kWaitIoCompletion, alertable.load());
    EXPECT_EQ(target.Id(), ranOn.load());
    EXPECT_EQ(kind.timedOut, afterwards.load());
  }
}

uint32_t ExitCodeOf(const Thread& thread) {
  uint32_t code = 0;
  EXPECT_TRUE(thread.GetExitCode(&code));
  return code;
}

TEST(CompletionTest, PostWakesABlockedAlertableWait) {
  for (const WaitKind& kind : kWaitKinds) {
    SCOPED_TRACE(kind.name);
    Event idle;
    std::atomic<uint32_t> result{0};
    std::atomic<int64_t> elapsed{0};
    std::atomic<bool> ran{false};
    Thread target(
        [&] {
          const auto start = Clock::now();
          result = kind.wait(idle, kInfinite, true);
          elapsed = MsSince(start);
          return 0u;
        },
        false);
    EXPECT_TRUE(test::AwaitThreadWaiting(target.Id()));
    EXPECT_EQ(kWaitTimeout, target.Join(50)) << "the wait blocks until something is posted";
    EXPECT_EQ(kStillActive, ExitCodeOf(target));
    ASSERT_NE(0u, PostCompletion(target.Id(), [&] { ran = true; }));
    ASSERT_EQ(kWaitObject0, target.Join(5000));
    EXPECT_EQ(kWaitIoCompletion, result.load());
    EXPECT_TRUE(ran.load());
    EXPECT_LT(elapsed.load(), 50 + kSlack);
  }
}

TEST(CompletionTest, OneAlertableWaitRunsAllQueuedInPostOrderBeforeLookingAtObjects) {
  std::vector<int> order;
  const uint32_t self = CurrentThreadId();
  for (int i = 1; i <= 3; ++i) {
    ASSERT_NE(0u, PostCompletion(self, [&order, i] { order.push_back(i); }));
  }
  EXPECT_EQ(3u, PendingCompletions());
  Event signalled(true, true);
  EXPECT_EQ(kWaitIoCompletion, signalled.Wait(1000, true));
  EXPECT_EQ((std::vector<int>{1, 2, 3}), order);
  EXPECT_EQ(0u, PendingCompletions());
  EXPECT_EQ(kWaitObject0, signalled.Wait(1000, true));
}

TEST(CompletionTest, PostsToUnknownOrEndedThreadsAreRefusedAndQueuedOnesDropped) {
  SetLastError(kErrorSuccess);
  EXPECT_EQ(0u, PostCompletion(0xFFFFFFF0u, [] {}));
  EXPECT_EQ(kErrorInvalidHandle, GetLastError());
  EXPECT_EQ(0u, PostCompletion(CurrentThreadId(), nullptr));

  auto captured = std::make_shared<int>(1);
  std::weak_ptr<int> watch = captured;
  std::atomic<bool> ran{false};
  Thread thread([] { return 0u; }, true);
  // A suspended thread already takes posts; it ends without an alertable wait, so this one never runs.
  ASSERT_NE(0u, PostCompletion(thread.Id(), [&ran, captured = std::move(captured)] { ran = true; }));
  thread.Resume();
  ASSERT_EQ(kWaitObject0, thread.Join(5000));
  EXPECT_FALSE(ran.load());
  EXPECT_TRUE(watch.expired());
  EXPECT_EQ(0u, PostCompletion(thread.Id(), [&ran] { ran = true; }));
}

TEST(CompletionTest, CancelRemovesOnlyItsGroupAndRefusesItsLaterPosts) {
  const uint32_t self = CurrentThreadId();
  const uint64_t cancelled = NewCompletionGroup();
  const uint64_t kept = NewCompletionGroup();
  ASSERT_NE(cancelled, kept);
  std::vector<int> ran;
  ASSERT_NE(0u, PostCompletion(self, [&] { ran.push_back(1); }, cancelled));
  ASSERT_NE(0u, PostCompletion(self, [&] { ran.push_back(2); }, kept));
  ASSERT_NE(0u, PostCompletion(self, [&] { ran.push_back(3); }, cancelled));
  ASSERT_NE(0u, PostCompletion(self, [&] { ran.push_back(4); }));

  EXPECT_EQ(2u, CancelCompletions(cancelled));
  EXPECT_EQ(0u, CancelCompletions(cancelled));
  SetLastError(kErrorSuccess);
  EXPECT_EQ(0u, PostCompletion(self, [&] { ran.push_back(5); }, cancelled));
  EXPECT_EQ(kErrorOperationAborted, GetLastError());
  EXPECT_EQ(0u, CancelCompletions(0));

  EXPECT_EQ(kWaitIoCompletion, SleepEx(0, true));
  EXPECT_EQ((std::vector<int>{2, 4}), ran);
}

TEST(CompletionTest, CancelFromAnotherThreadTouchesOnlyThatThreadsQueue) {
  const uint64_t group = NewCompletionGroup();
  std::atomic<bool> ran{false};
  ASSERT_NE(0u, PostCompletion(CurrentThreadId(), [&] { ran = true; }, group));
  std::thread other([&] { EXPECT_EQ(0u, CancelCompletions(group)); });
  other.join();
  EXPECT_EQ(kWaitIoCompletion, SleepEx(0, true));
  EXPECT_TRUE(ran.load());
}

// The device layer's pattern: requests of one round post completions that write into the round's buffer from
// another thread; the issuing thread cancels the round's group and frees the buffer at once. A late completion
// would write freed memory (AddressSanitizer) and is also caught by its round number.
TEST(CompletionTest, CancelThenFreeLeavesNoLateCompletion) {
  struct Round {
    uint64_t group = 0;
    int* buffer = nullptr;
  };
  std::mutex roundMutex;
  Round current;
  std::atomic<uint64_t> lastCancelled{0};
  std::atomic<int> lateRuns{0};
  std::atomic<bool> stop{false};
  std::atomic<uint64_t> posted{0};
  const uint32_t issuer = CurrentThreadId();

  std::thread poster([&] {
    while (!stop.load()) {
      Round round;
      {
        std::lock_guard lock(roundMutex);
        round = current;
      }
      if (round.group == 0) {
        std::this_thread::yield();
        continue;
      }
      // Deliberately outside the lock: the round may be cancelled and freed before this post lands.
      const uint64_t ticket = PostCompletion(
          issuer,
          [round, &lastCancelled, &lateRuns] {
            if (round.group <= lastCancelled.load()) ++lateRuns;
            ++*round.buffer;
          },
          round.group);
      if (ticket != 0) ++posted;
    }
  });

  uint64_t ran = 0;
  for (int i = 0; i < 300; ++i) {
    Round round{NewCompletionGroup(), new int(0)};
    {
      std::lock_guard lock(roundMutex);
      current = round;
    }
    for (int k = 0; k < 3; ++k) {
      if (SleepEx(1, true) == kWaitIoCompletion) ++ran;
    }
    {
      std::lock_guard lock(roundMutex);
      current = Round{};
    }
    CancelCompletions(round.group);
    lastCancelled = round.group;
    delete round.buffer;
    // Anything still arriving for the freed round must be refused, never run.
    if (SleepEx(0, true) == kWaitIoCompletion) ++ran;
  }
  stop = true;
  poster.join();
  while (SleepEx(0, true) == kWaitIoCompletion) ++ran;

  EXPECT_EQ(0, lateRuns.load());
  EXPECT_GT(posted.load(), 0u);
  EXPECT_GT(ran, 0u);
}

}  // namespace
}  // namespace qv::sys
