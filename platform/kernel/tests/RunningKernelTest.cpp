// The running kernel: DPCs on the runner thread, timers on the steady clock, and an interrupt from a device thread
// whose DPC the runner completes. Each test waits for the DPC's event, never for a pause.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/Interrupt.h"
#include "platform/kernel/InterruptLine.h"
#include "platform/kernel/Kernel.h"
#include "platform/kernel/Timer.h"
#include "platform/sys/Event.h"
#include "tests/support/Wait.h"

namespace {

const uint32_t kWaitMs = static_cast<uint32_t>(qv::test::kWaitLimit.count());

struct DpcRecord {
  qv::sys::Event ran;
  std::atomic<KIRQL> irql{0};
  std::atomic<bool> onRunnerThread{false};
  std::thread::id testThread = std::this_thread::get_id();
  std::atomic<int> runs{0};
};

void RecordingDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* record = static_cast<DpcRecord*>(context);
  record->irql = KeGetCurrentIrql();
  record->onRunnerThread = std::this_thread::get_id() != record->testThread;
  ++record->runs;
  record->ran.Set();
}

class RunningKernelTest : public testing::Test {
 protected:
  RunningKernelTest() { KeInitializeDpc(&m_dpc, RecordingDpc, &m_record); }

  qv::kernel::Kernel m_kernel;
  DpcRecord m_record;
  KDPC m_dpc;
};

TEST_F(RunningKernelTest, QueuedDpcRunsOnTheRunnerThreadAtDispatchLevel) {
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&m_dpc, nullptr, nullptr));
  ASSERT_EQ(qv::sys::kWaitObject0, m_record.ran.Wait(kWaitMs));
  EXPECT_EQ(DISPATCH_LEVEL, m_record.irql.load());
  EXPECT_TRUE(m_record.onRunnerThread.load());
}

struct BlockingRecord {
  qv::sys::Event entered;
  qv::sys::Event release;
  std::atomic<bool> finished{false};
};

void BlockingDpc(PKDPC, PVOID context, PVOID, PVOID) {
  auto* record = static_cast<BlockingRecord*>(context);
  record->entered.Set();
  (void)record->release.Wait(kWaitMs);
  record->finished = true;
}

TEST_F(RunningKernelTest, FlushReturnsOnlyAfterTheRunningAndTheQueuedDpcsEnded) {
  BlockingRecord blocking;
  KDPC blocker;
  KeInitializeDpc(&blocker, BlockingDpc, &blocking);
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&blocker, nullptr, nullptr));
  ASSERT_EQ(qv::sys::kWaitObject0, blocking.entered.Wait(kWaitMs));
  EXPECT_EQ(TRUE, KeInsertQueueDpc(&m_dpc, nullptr, nullptr));  // queued behind the running one

  std::atomic<bool> flushed{false};
  std::atomic<pid_t> flusherTid{0};
  std::thread flusher([&] {
    flusherTid = qv::test::KernelThreadId();
    KeFlushQueuedDpcs();
    flushed = true;
  });
  EXPECT_TRUE(qv::test::WaitUntil([&] { return flusherTid != 0 && qv::test::IsThreadBlocked(flusherTid); }));
  EXPECT_FALSE(flushed.load());
  blocking.release.Set();
  flusher.join();
  EXPECT_TRUE(blocking.finished.load());
  EXPECT_EQ(1, m_record.runs.load());
}

TEST_F(RunningKernelTest, TimerFiresOnTheSteadyClockAndQueuesItsDpc) {
  KTIMER timer;
  KeInitializeTimer(&timer);
  LARGE_INTEGER due;
  due.QuadPart = -1 * qv::kernel::kTicksPerMillisecond;
  const int64_t setAt = m_kernel.GetClock().Now();
  EXPECT_EQ(FALSE, KeSetTimer(&timer, due, &m_dpc));
  ASSERT_EQ(qv::sys::kWaitObject0, m_record.ran.Wait(kWaitMs));
  EXPECT_GE(m_kernel.GetClock().Now() - setAt, qv::kernel::kTicksPerMillisecond);
  EXPECT_EQ(TRUE, KeReadStateTimer(&timer));
  EXPECT_EQ(DISPATCH_LEVEL, m_record.irql.load());
}

TEST_F(RunningKernelTest, TimerCancelledLongBeforeItsDueTime) {
  KTIMER timer;
  KeInitializeTimer(&timer);
  LARGE_INTEGER due;
  due.QuadPart = -3'600'000LL * qv::kernel::kTicksPerMillisecond;
  EXPECT_EQ(FALSE, KeSetTimer(&timer, due, &m_dpc));
  EXPECT_EQ(TRUE, KeCancelTimer(&timer));
  EXPECT_EQ(0, m_record.runs.load());
}

struct Device {
  explicit Device(ULONG vector) : line(vector) {}
  qv::kernel::InterruptLine line;
  std::atomic<bool> requesting{false};
  KDPC* dpc = nullptr;
};

BOOLEAN DeviceIsr(PKINTERRUPT, PVOID context) {
  auto* device = static_cast<Device*>(context);
  if (!device->requesting.exchange(false)) return FALSE;
  device->line.Deassert();
  KeInsertQueueDpc(device->dpc, nullptr, nullptr);
  return TRUE;
}

TEST_F(RunningKernelTest, InterruptFromADeviceThreadEndsInItsDpc) {
  Device device(0x3A);
  device.dpc = &m_dpc;
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoConnectInterrupt(&interrupt, DeviceIsr, &device, nullptr, 0x3A, DISPATCH_LEVEL + 4,
                                               DISPATCH_LEVEL + 4, LevelSensitive, TRUE, 1, FALSE));
  std::thread deviceThread([&device] {
    device.requesting = true;
    device.line.Assert();
  });
  ASSERT_EQ(qv::sys::kWaitObject0, m_record.ran.Wait(kWaitMs));
  deviceThread.join();
  EXPECT_TRUE(m_record.onRunnerThread.load());
  EXPECT_EQ(DISPATCH_LEVEL, m_record.irql.load());
  IoDisconnectInterrupt(interrupt);
}

}  // namespace
