// One-shot timers on the manual clock: they fire when the test moves the clock past their due time, and then
// queue their DPC.

#include <gtest/gtest.h>

#include "platform/kernel/Kernel.h"
#include "platform/kernel/Timer.h"

namespace {

using qv::kernel::kTicksPerMillisecond;

void CountingRoutine(PKDPC, PVOID context, PVOID, PVOID) { ++*static_cast<int*>(context); }

LARGE_INTEGER Relative(int64_t ticks) {
  LARGE_INTEGER due;
  due.QuadPart = -ticks;
  return due;
}

class TimerTest : public testing::Test {
 protected:
  TimerTest() {
    KeInitializeTimer(&m_timer);
    KeInitializeDpc(&m_dpc, CountingRoutine, &m_runs);
  }

  qv::kernel::ManualClock m_clock{1'000'000};
  qv::kernel::Kernel m_kernel{m_clock};
  KTIMER m_timer;
  KDPC m_dpc;
  int m_runs = 0;
};

TEST_F(TimerTest, FiresOnlyWhenTheClockPassesItsDueTime) {
  EXPECT_EQ(FALSE, KeSetTimer(&m_timer, Relative(5 * kTicksPerMillisecond), &m_dpc));

  m_clock.Advance(5 * kTicksPerMillisecond - 1);
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  EXPECT_EQ(FALSE, KeReadStateTimer(&m_timer));

  m_clock.Advance(1);
  EXPECT_EQ(TRUE, KeReadStateTimer(&m_timer));
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(1, m_runs);

  // One-shot: more time brings nothing more.
  m_clock.Advance(100 * kTicksPerMillisecond);
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  EXPECT_EQ(FALSE, KeCancelTimer(&m_timer)) << "an expired timer is no longer set";
}

TEST_F(TimerTest, CancelBeforeFiringKeepsTheDpcFromBeingQueued) {
  EXPECT_EQ(FALSE, KeSetTimer(&m_timer, Relative(kTicksPerMillisecond), &m_dpc));
  EXPECT_EQ(TRUE, KeCancelTimer(&m_timer));
  EXPECT_EQ(FALSE, KeCancelTimer(&m_timer));
  m_clock.Advance(10 * kTicksPerMillisecond);
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  EXPECT_EQ(0, m_runs);
  EXPECT_EQ(FALSE, KeReadStateTimer(&m_timer));
}

TEST_F(TimerTest, SettingASetTimerAgainReplacesItsDueTime) {
  EXPECT_EQ(FALSE, KeSetTimer(&m_timer, Relative(2 * kTicksPerMillisecond), &m_dpc));
  m_clock.Advance(kTicksPerMillisecond);
  // Re-armed with 7 ms from now: the first due time, 1 ms ahead, no longer counts.
  EXPECT_EQ(TRUE, KeSetTimer(&m_timer, Relative(7 * kTicksPerMillisecond), &m_dpc));
  m_clock.Advance(6 * kTicksPerMillisecond);
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  m_clock.Advance(kTicksPerMillisecond);
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(1, m_runs);
}

TEST_F(TimerTest, AbsoluteDueTimeOnTheKernelClock) {
  LARGE_INTEGER due;
  due.QuadPart = m_clock.Now() + 3;
  EXPECT_EQ(FALSE, KeSetTimer(&m_timer, due, &m_dpc));
  m_clock.Advance(2);
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  m_clock.Advance(1);
  EXPECT_EQ(1u, m_kernel.RunDpcs());
}

TEST_F(TimerTest, TimersFireInDueOrderAndOneJumpFiresAllThatAreDue) {
  struct Fired {
    int order[3];
    int count = 0;
  };
  struct Slot {
    Fired* fired;
    int id;
  };
  Fired fired{};
  Slot slots[3] = {{&fired, 0}, {&fired, 1}, {&fired, 2}};
  KTIMER timers[3];
  KDPC dpcs[3];
  const int64_t dueMs[3] = {30, 10, 20};
  for (int i = 0; i < 3; ++i) {
    KeInitializeTimer(&timers[i]);
    KeInitializeDpc(
        &dpcs[i],
        [](PKDPC, PVOID context, PVOID, PVOID) {
          auto* slot = static_cast<Slot*>(context);
          slot->fired->order[slot->fired->count++] = slot->id;
        },
        &slots[i]);
    EXPECT_EQ(FALSE, KeSetTimer(&timers[i], Relative(dueMs[i] * kTicksPerMillisecond), &dpcs[i]));
  }
  m_clock.Advance(25 * kTicksPerMillisecond);
  EXPECT_EQ(2u, m_kernel.RunDpcs());
  m_clock.Advance(5 * kTicksPerMillisecond);
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  ASSERT_EQ(3, fired.count);
  EXPECT_EQ(1, fired.order[0]);
  EXPECT_EQ(2, fired.order[1]);
  EXPECT_EQ(0, fired.order[2]);
}

TEST_F(TimerTest, TimerWithoutDpcOnlyBecomesSignalled) {
  EXPECT_EQ(FALSE, KeSetTimer(&m_timer, Relative(1), nullptr));
  m_clock.Advance(1);
  EXPECT_EQ(TRUE, KeReadStateTimer(&m_timer));
  EXPECT_EQ(0u, m_kernel.RunDpcs());
}

TEST(TimerDeathTest, SetAboveDispatchLevel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        qv::kernel::ManualClock clock;
        qv::kernel::Kernel kernel(clock);
        KTIMER timer;
        KeInitializeTimer(&timer);
        KIRQL old;
        KeRaiseIrql(DISPATCH_LEVEL + 1, &old);
        KeSetTimer(&timer, Relative(1), nullptr);
      },
      "KeSetTimer above dispatch level");
}

}  // namespace
