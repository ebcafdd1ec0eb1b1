// DPCs on the test kernel: queued at most once, run at dispatch level when the test runs them.

#include <gtest/gtest.h>

#include <vector>

#include "platform/kernel/Dpc.h"
#include "platform/kernel/Kernel.h"

namespace {

struct Call {
  PVOID context;
  PVOID argument1;
  PVOID argument2;
  KIRQL irql;
};

struct Recorder {
  std::vector<Call> calls;
  PKDPC requeue = nullptr;   // queued again from inside the routine, once
};

void RecordingRoutine(PKDPC dpc, PVOID context, PVOID argument1, PVOID argument2) {
  auto* recorder = static_cast<Recorder*>(context);
  recorder->calls.push_back({context, argument1, argument2, KeGetCurrentIrql()});
  if (recorder->requeue == dpc) {
    recorder->requeue = nullptr;
    EXPECT_EQ(TRUE, KeInsertQueueDpc(dpc, nullptr, nullptr));
  }
}

class DpcTest : public testing::Test {
 protected:
  qv::kernel::ManualClock m_clock;
  qv::kernel::Kernel m_kernel{m_clock};
  Recorder m_recorder;
};

TEST_F(DpcTest, QueuedOnceAndRunAtDispatchLevelWithTheFirstArguments) {
  KDPC dpc;
  KeInitializeDpc(&dpc, RecordingRoutine, &m_recorder);
  int first = 1;
  int second = 2;
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&dpc, &first, &second));
  EXPECT_EQ(FALSE, KeInsertQueueDpc(&dpc, &second, &first));
  EXPECT_TRUE(m_recorder.calls.empty()) << "a DPC runs only when its runner runs it";

  EXPECT_EQ(1u, m_kernel.RunDpcs());
  ASSERT_EQ(1u, m_recorder.calls.size());
  EXPECT_EQ(&m_recorder, m_recorder.calls[0].context);
  EXPECT_EQ(&first, m_recorder.calls[0].argument1);
  EXPECT_EQ(&second, m_recorder.calls[0].argument2);
  EXPECT_EQ(DISPATCH_LEVEL, m_recorder.calls[0].irql);
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());

  // Once it has run it can be queued again.
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&dpc, nullptr, nullptr));
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(2u, m_recorder.calls.size());
  EXPECT_EQ(0u, m_kernel.RunDpcs());
}

TEST_F(DpcTest, RunInQueueOrderAndARoutineCanQueueItselfAgain) {
  KDPC a;
  KDPC b;
  Recorder recorderB;
  KeInitializeDpc(&a, RecordingRoutine, &m_recorder);
  KeInitializeDpc(&b, RecordingRoutine, &recorderB);
  m_recorder.requeue = &a;
  int one = 1;
  int two = 2;
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&b, &one, nullptr));
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&a, &two, nullptr));

  // b, a, then a again, which a queued while it ran.
  EXPECT_EQ(3u, m_kernel.RunDpcs());
  ASSERT_EQ(1u, recorderB.calls.size());
  EXPECT_EQ(&one, recorderB.calls[0].argument1);
  ASSERT_EQ(2u, m_recorder.calls.size());
  EXPECT_EQ(&two, m_recorder.calls[0].argument1);
  EXPECT_EQ(nullptr, m_recorder.calls[1].argument1);
}

TEST_F(DpcTest, ARemovedDpcNeverRunsAndAFlushRunsWhatIsQueued) {
  KDPC removed;
  KDPC kept;
  Recorder keptRecorder;
  KeInitializeDpc(&removed, RecordingRoutine, &m_recorder);
  KeInitializeDpc(&kept, RecordingRoutine, &keptRecorder);
  EXPECT_EQ(FALSE, KeRemoveQueueDpc(&removed)) << "not queued";
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&removed, nullptr, nullptr));
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&kept, nullptr, nullptr));
  EXPECT_EQ(TRUE, KeRemoveQueueDpc(&removed));
  EXPECT_EQ(FALSE, KeRemoveQueueDpc(&removed));

  KeFlushQueuedDpcs();
  EXPECT_TRUE(m_recorder.calls.empty());
  EXPECT_EQ(1u, keptRecorder.calls.size());
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  // Removed, it can be queued again.
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&removed, nullptr, nullptr));
  EXPECT_EQ(1u, m_kernel.RunDpcs());
}

void RaisingRoutine(PKDPC, PVOID, PVOID, PVOID) {
  KIRQL old;
  KeRaiseIrql(DISPATCH_LEVEL + 1, &old);
}

TEST(DpcDeathTest, RoutineThatReturnsAtAnotherLevel) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        qv::kernel::ManualClock clock;
        qv::kernel::Kernel kernel(clock);
        KDPC dpc;
        KeInitializeDpc(&dpc, RaisingRoutine, nullptr);
        KeInsertQueueDpc(&dpc, nullptr, nullptr);
        (void)kernel.RunDpcs();
      },
      "a DPC returned at another level");
}

TEST(DpcDeathTest, NoKernelInstalled) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        KDPC dpc;
        KeInitializeDpc(&dpc, RaisingRoutine, nullptr);
        KeInsertQueueDpc(&dpc, nullptr, nullptr);
      },
      "no kernel installed");
}

}  // namespace
