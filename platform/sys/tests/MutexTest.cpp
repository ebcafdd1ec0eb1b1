/*
 * Exercises a recursive mutex and its scope guard from one and from several threads: counted
 * ownership, time-outs, refusal of a release by a non-owner, and exclusion. Where another thread
 * has to hold the mutex, it sets one event once it has it and then blocks on a second. The main
 * thread thus knows the mutex is taken before it tries, and decides when it is freed. It must set
 * that second event before it joins the holder, or the join would not return.
 */
#include "platform/sys/Mutex.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Timeouts.h"

namespace qv::sys {
namespace {

using Clock = std::chrono::steady_clock;
// Milliseconds a timed wait may overrun: the 60 ms wait below passes up to 2059 ms, so a loaded
// machine does not fail it.
constexpr int64_t kSlack = 2000;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(MutexTest, OwnerReentersAndMustReleaseAsOftenAsGained) {
  RecursiveMutex mutex;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(kWaitObject0, mutex.Wait(0));
  EXPECT_TRUE(mutex.IsHeldByCurrentThread());

  std::atomic<uint32_t> otherResult{0};
  auto tryFromOtherThread = [&] {
    // The try needs a thread of its own, because Wait(0) in the owner would just add a level.
    std::thread([&] {
      otherResult = mutex.Wait(0);
      if (otherResult == kWaitObject0) {
        EXPECT_TRUE(mutex.Release());
      }
    }).join();
  };
  // Pass i runs after i of the three releases: the tries at 0, 1 and 2 time out, and the one after
  // the loop succeeds.
  for (int i = 0; i < 3; ++i) {
    tryFromOtherThread();
    EXPECT_EQ(kWaitTimeout, otherResult.load()) << "after " << i << " releases";
    EXPECT_TRUE(mutex.Release());
  }
  EXPECT_FALSE(mutex.IsHeldByCurrentThread());
  tryFromOtherThread();
  EXPECT_EQ(kWaitObject0, otherResult.load());

  SetLastError(kErrorSuccess);
  EXPECT_FALSE(mutex.Release());
  EXPECT_EQ(kErrorNotOwner, GetLastError());
}

TEST(MutexTest, WaitNotGainedInTimeTimesOutAndLaterGainsOnRelease) {
  // The FIFOs wait for their mutex with the configured time-out; a test shortens it.
  Timeouts shortened = CurrentTimeouts();
  shortened.fifoMutexMs = 60;
  {
    ScopedTimeouts scoped(shortened);
    RecursiveMutex mutex;
    Event held, release;
    std::thread holder([&] {
      ASSERT_EQ(kWaitObject0, mutex.Wait(kInfinite));
      held.Set();
      EXPECT_EQ(kWaitObject0, release.Wait(kInfinite));
      EXPECT_TRUE(mutex.Release());
    });
    ASSERT_EQ(kWaitObject0, held.Wait(5000));

    const auto start = Clock::now();
    EXPECT_EQ(kWaitTimeout, mutex.Wait(CurrentTimeouts().fifoMutexMs));
    const int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, 60);
    EXPECT_LT(elapsed, 60 + kSlack);

    SetLastError(kErrorSuccess);
    EXPECT_FALSE(mutex.Release());
    EXPECT_EQ(kErrorNotOwner, GetLastError());

    release.Set();
    EXPECT_EQ(kWaitObject0, mutex.Wait(5000));
    EXPECT_TRUE(mutex.Release());
    holder.join();
  }
  // The override ended with the block, so the configured value is back.
  EXPECT_EQ(10'000u, CurrentTimeouts().fifoMutexMs);
}

TEST(MutexTest, GuardReleasesWhatItGainedOnly) {
  RecursiveMutex mutex;
  {
    MutexGuard guard(mutex, 0);
    EXPECT_TRUE(guard.Owns());
    EXPECT_TRUE(mutex.IsHeldByCurrentThread());
  }
  EXPECT_FALSE(mutex.IsHeldByCurrentThread());

  Event held, release;
  std::thread holder([&] {
    MutexGuard guard(mutex, kInfinite);
    held.Set();
    (void)release.Wait(kInfinite);
  });
  ASSERT_EQ(kWaitObject0, held.Wait(5000));
  {
    MutexGuard guard(mutex, 10);
    EXPECT_FALSE(guard.Owns());
    EXPECT_EQ(kWaitTimeout, guard.Result());
  }
  release.Set();
  holder.join();
  MutexGuard after(mutex, 0);
  EXPECT_TRUE(after.Owns());
}

TEST(MutexTest, ExcludesOtherThreads) {
  RecursiveMutex mutex;
  int counter = 0;  // plain on purpose: the mutex is its only guard
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 2000; ++i) {
        MutexGuard outer(mutex, kInfinite);
        // With no time to wait, this succeeds only because the same thread already owns the mutex.
        MutexGuard inner(mutex, 0);
        ASSERT_TRUE(outer.Owns() && inner.Owns());
        ++counter;
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(8000, counter);
}

}  // namespace
}  // namespace qv::sys
