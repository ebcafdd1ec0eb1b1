#include "platform/sys/Waitable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <thread>
#include <vector>

#include "platform/sys/Completion.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Thread.h"
#include "tests/support/Wait.h"

namespace qv::sys {
namespace {

using Clock = std::chrono::steady_clock;

// Upper bounds are generous: the thread tests also run under ThreadSanitizer on a loaded machine.
constexpr int64_t kSlack = 2000;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(WaitableTest, TimedWaitsEndAfterTheirTimeout) {
  for (uint32_t ms : {0u, 30u, 150u}) {
    SCOPED_TRACE(ms);
    Event event;
    const auto start = Clock::now();
    EXPECT_EQ(kWaitTimeout, event.Wait(ms));
    const int64_t elapsed = MsSince(start);
    EXPECT_GE(elapsed, ms);
    EXPECT_LT(elapsed, ms + kSlack);

    const auto sleepStart = Clock::now();
    EXPECT_EQ(0u, SleepEx(ms, false));
    EXPECT_GE(MsSince(sleepStart), ms);
  }
}

TEST(WaitableTest, WaitForAnyReportsTheLowestSignalledIndex) {
  struct Case {
    const char* name;
    size_t count;
    std::vector<size_t> set;
    uint32_t expected;
  };
  const Case cases[] = {
      {"one of one", 1, {0}, kWaitObject0},
      {"middle", 3, {1}, kWaitObject0 + 1},
      {"last", 3, {2}, kWaitObject0 + 2},
      {"two set, lower wins", 3, {2, 1}, kWaitObject0 + 1},
      {"all set", 4, {3, 2, 1, 0}, kWaitObject0},
      {"last of the maximum", kMaximumWaitObjects, {kMaximumWaitObjects - 1}, kWaitObject0 + 63},
      {"none set", 5, {}, kWaitTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<Event>> events;
    std::vector<Waitable*> objects;
    for (size_t i = 0; i < c.count; ++i) {
      events.push_back(std::make_unique<Event>());
      objects.push_back(events.back().get());
    }
    for (size_t i : c.set) events[i]->Set();
    EXPECT_EQ(c.expected, WaitForAny(objects, 20));
  }
}

TEST(WaitableTest, WaitForAnyTakesOnlyTheAutoResetEventItReports) {
  Event first(false, true), second(false, true);
  Waitable* objects[] = {&first, &second};
  EXPECT_EQ(kWaitObject0, WaitForAny(objects, 0));
  EXPECT_FALSE(first.IsSet());
  EXPECT_TRUE(second.IsSet());
  EXPECT_EQ(kWaitObject0 + 1, WaitForAny(objects, 0));
  EXPECT_EQ(kWaitTimeout, WaitForAny(objects, 0));
}

TEST(WaitableTest, WaitForAnyRefusesBadArguments) {
  Event event;
  std::vector<Waitable*> tooMany(kMaximumWaitObjects + 1, &event);
  Waitable* withNull[] = {&event, nullptr};
  struct Case {
    const char* name;
    std::span<Waitable* const> objects;
  };
  const Case cases[] = {
      {"no objects", {}},
      {"more than the maximum", tooMany},
      {"a null entry", withNull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetLastError(kErrorSuccess);
    EXPECT_EQ(kWaitFailed, WaitForAny(c.objects, 0));
    EXPECT_EQ(kErrorInvalidParameter, GetLastError());
  }
}

TEST(WaitableTest, BlockedWaitWakesWhenAnotherThreadSets) {
  Event idle, target;
  Waitable* objects[] = {&idle, &target};
  const uint32_t self = CurrentThreadId();
  std::atomic<bool> setWhileBlocked{false};
  std::thread setter([&] {
    // Sets only once the wait below is seen blocked, so that the set is what ends it.
    setWhileBlocked = test::AwaitThreadWaiting(self);
    target.Set();
  });
  const auto start = Clock::now();
  EXPECT_EQ(kWaitObject0 + 1, WaitForAny(objects, kInfinite));
  const int64_t elapsed = MsSince(start);
  setter.join();
  EXPECT_TRUE(setWhileBlocked.load()) << "the wait blocked until the set";
  EXPECT_LT(elapsed, kSlack);
}

TEST(WaitableTest, WaitForAnyMixesEventsAndThreadEnds) {
  Event stop, idle;
  Thread worker(
      [&] {
        return stop.Wait(kInfinite) == kWaitObject0 ? 7u : 0u;
      },
      false);
  Waitable* objects[] = {&idle, &worker.Ended()};
  EXPECT_EQ(kWaitTimeout, WaitForAny(objects, 30));
  stop.Set();
  EXPECT_EQ(kWaitObject0 + 1, WaitForAny(objects, 5000));
  uint32_t code = 0;
  ASSERT_TRUE(worker.GetExitCode(&code));
  EXPECT_EQ(7u, code);
}

}  // namespace
}  // namespace qv::sys
