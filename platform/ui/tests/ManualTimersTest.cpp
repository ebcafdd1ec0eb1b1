/*
 * Checks timers that run on a clock the test moves by hand. Ticks happen inside Advance, on the
 * calling thread, so the results can be compared exactly without waiting. The cases cover tick
 * order, changes to a timer from its own callback, destruction on either side, and the wall clock.
 */
#include "platform/ui/scripted/ManualTimers.h"

#include <gtest/gtest.h>

#include <string>

namespace qv::ui {
namespace {

using std::chrono::milliseconds;

TEST(ManualTimersTest, TimersTickInTimeOrderOnlyWhenTheTestMovesTheClock) {
  ManualTimers timers(1000);
  std::string log;
  auto fast = timers.CreateTimer();
  auto slow = timers.CreateTimer();
  // Logs the clock as the callback sees it: the tick's own due time, not the end of the Advance.
  fast->Start(milliseconds(100), [&] { log += "f" + std::to_string(timers.GetClock().NowMs()) + " "; });
  slow->Start(milliseconds(250), [&] { log += "s" + std::to_string(timers.GetClock().NowMs()) + " "; });
  EXPECT_EQ(2u, timers.ActiveTimers());
  timers.Advance(milliseconds(99));
  EXPECT_EQ("", log);
  // Moves from 1099 to 1300. A tick due exactly at the end, 1300, still runs.
  timers.Advance(milliseconds(201));
  EXPECT_EQ("f1100 f1200 s1250 f1300 ", log);
  EXPECT_EQ(1300, timers.GetClock().NowMs());
}

TEST(ManualTimersTest, ATickMayStopOrRestartItsTimerAndADestroyedTimerNeverTicks) {
  ManualTimers timers;
  int ticks = 0;
  auto once = timers.CreateTimer();
  once->Start(milliseconds(10), [&] {
    ++ticks;
    // Ten periods of 10 ms fit in the 100 ms below, yet one tick is expected.
    once->Stop();
  });
  auto gone = timers.CreateTimer();
  gone->Start(milliseconds(5), [&] { ADD_FAILURE() << "a destroyed timer ticked"; });
  gone.reset();
  timers.Advance(milliseconds(100));
  EXPECT_EQ(1, ticks);
  EXPECT_FALSE(once->IsActive());

  once->Start(milliseconds(30), [&] { ++ticks; });
  // Two periods of 30 ms add two ticks to the earlier one, which gives 3.
  timers.Advance(milliseconds(60));
  EXPECT_EQ(3, ticks);
}

TEST(ManualTimersTest, TheWallClockMovesWithTheManualTime) {
  const auto start = std::chrono::system_clock::time_point(std::chrono::seconds(1'000'000));
  ManualTimers timers(50, start);
  timers.Advance(milliseconds(1500));
  EXPECT_EQ(start + milliseconds(1500), timers.GetClock().WallTime());
}

TEST(ManualTimersTest, ATimerOutlivingItsTimersStopsQuietly) {
  std::unique_ptr<Timer> timer;
  {
    ManualTimers timers;
    timer = timers.CreateTimer();
    timer->Start(milliseconds(10), [] {});
  }
  // The timer's maker is already destroyed here, so Stop must not depend on it.
  timer->Stop();
  EXPECT_FALSE(timer->IsActive());
}

}  // namespace
}  // namespace qv::ui
