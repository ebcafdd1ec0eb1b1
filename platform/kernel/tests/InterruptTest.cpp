// Interrupt objects on lines that a device model raises: the service routine runs at device level under the
// interrupt's spin lock, queues its DPC, and is kept out while KeSynchronizeExecution runs.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "platform/kernel/Interrupt.h"
#include "platform/kernel/InterruptLine.h"
#include "platform/kernel/Kernel.h"
#include "platform/sys/Event.h"
#include "tests/support/Wait.h"

namespace {

constexpr KIRQL kDeviceIrql = DISPATCH_LEVEL + 5;
constexpr KIRQL kSynchronizeIrql = kDeviceIrql + 1;

/// A device model with a count of requests for service; its line is raised while any is open. The service routine
/// takes one request per call, as reading a status register would.
class FakeDevice {
 public:
  explicit FakeDevice(qv::kernel::InterruptLine& line) : m_line(line) {}

  void Request(int count = 1) {
    m_open += count;
    m_line.Assert();
  }
  // The service routine's side: true when a request was open.
  bool TakeRequest() {
    if (m_open.load() == 0) return false;
    if (--m_open == 0) m_line.Deassert();
    return true;
  }
  int Open() const { return m_open.load(); }

 private:
  qv::kernel::InterruptLine& m_line;
  std::atomic<int> m_open{0};
};

/// What the service routine saw; written under the interrupt's spin lock.
struct Isr {
  FakeDevice* device = nullptr;
  KSPIN_LOCK lock{};
  KDPC dpc{};
  std::atomic<int> runs{0};
  std::atomic<int> claims{0};
  std::atomic<KIRQL> irql{0};
  std::atomic<bool> lockHeld{false};
  int requestAgainFromIsr = 0;  // raise the line again from inside the routine, this many times
};

BOOLEAN ServiceRoutine(PKINTERRUPT, PVOID context) {
  auto* isr = static_cast<Isr*>(context);
  ++isr->runs;
  isr->irql = KeGetCurrentIrql();
  isr->lockHeld = isr->lock.Owner.load() != 0;
  if (!isr->device->TakeRequest()) return FALSE;
  ++isr->claims;
  KeInsertQueueDpc(&isr->dpc, isr, nullptr);
  if (isr->requestAgainFromIsr > 0) {
    --isr->requestAgainFromIsr;
    isr->device->Request();
  }
  return TRUE;
}

void CountingDpc(PKDPC, PVOID context, PVOID, PVOID) { ++*static_cast<int*>(context); }

class InterruptTest : public testing::Test {
 protected:
  InterruptTest() {
    KeInitializeSpinLock(&m_isr.lock);
    KeInitializeDpc(&m_isr.dpc, CountingDpc, &m_dpcRuns);
    m_isr.device = &m_device;
  }
  ~InterruptTest() override {
    if (m_interrupt) IoDisconnectInterrupt(m_interrupt);
  }

  NTSTATUS Connect(KINTERRUPT_MODE mode = LevelSensitive, BOOLEAN share = FALSE) {
    return IoConnectInterrupt(&m_interrupt, ServiceRoutine, &m_isr, &m_isr.lock, m_line.Vector(), kDeviceIrql,
                              kSynchronizeIrql, mode, share, 1, FALSE);
  }

  qv::kernel::ManualClock m_clock;
  qv::kernel::Kernel m_kernel{m_clock};
  qv::kernel::InterruptLine m_line{0x39};
  FakeDevice m_device{m_line};
  Isr m_isr;
  int m_dpcRuns = 0;
  PKINTERRUPT m_interrupt = nullptr;
};

TEST_F(InterruptTest, ServiceRoutineRunsAtItsLevelUnderItsSpinLockAndQueuesItsDpc) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  m_device.Request();
  EXPECT_EQ(1, m_isr.claims.load());
  EXPECT_EQ(kSynchronizeIrql, m_isr.irql.load());
  EXPECT_TRUE(m_isr.lockHeld.load());
  EXPECT_EQ(0u, m_isr.lock.Owner.load()) << "the lock is released after the routine";
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
  EXPECT_FALSE(m_line.IsAsserted());

  EXPECT_EQ(0, m_dpcRuns);
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(1, m_dpcRuns);
}

TEST_F(InterruptTest, LevelSensitiveLineStillRaisedIsServicedAgain) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  m_device.Request(3);
  EXPECT_EQ(3, m_isr.claims.load());
  EXPECT_EQ(0, m_device.Open());
  // Three interrupts, one DPC: it was still queued when the second and third came.
  EXPECT_EQ(1u, m_kernel.RunDpcs());
}

TEST_F(InterruptTest, LineRaisedFromInsideTheServiceRoutineIsServicedAfterIt) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  m_isr.requestAgainFromIsr = 2;
  m_device.Request();
  EXPECT_EQ(3, m_isr.claims.load());
  EXPECT_FALSE(m_line.IsAsserted());
}

TEST_F(InterruptTest, UnclaimedInterruptIsNotServicedAgain) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  // The line goes up without the device asking: the routine says it is not its interrupt.
  m_line.Assert();
  EXPECT_EQ(1, m_isr.runs.load());
  EXPECT_EQ(0, m_isr.claims.load());
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  m_line.Deassert();
}

TEST_F(InterruptTest, LatchedInterruptIsServicedOncePerRisingEdge) {
  ASSERT_EQ(STATUS_SUCCESS, Connect(Latched));
  m_device.Request(2);   // the routine takes one request; the line stays up
  EXPECT_EQ(1, m_isr.runs.load());
  m_line.Assert();       // no edge
  EXPECT_EQ(1, m_isr.runs.load());
  m_line.Deassert();
  m_line.Assert();       // an edge
  EXPECT_EQ(2, m_isr.claims.load());
}

TEST_F(InterruptTest, LineRaisedBeforeTheConnectionIsServicedByIt) {
  m_device.Request();
  EXPECT_EQ(0, m_isr.runs.load());
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  EXPECT_EQ(1, m_isr.claims.load());
}

TEST_F(InterruptTest, DisconnectedRoutineNoLongerRuns) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  IoDisconnectInterrupt(m_interrupt);
  m_interrupt = nullptr;
  m_device.Request();
  EXPECT_EQ(0, m_isr.runs.load());
}

TEST_F(InterruptTest, SharedLineServesTheInterruptOfTheDeviceThatAsks) {
  FakeDevice quiet(m_line);
  Isr quietIsr;
  quietIsr.device = &quiet;
  KeInitializeDpc(&quietIsr.dpc, CountingDpc, &m_dpcRuns);
  PKINTERRUPT first = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoConnectInterrupt(&first, ServiceRoutine, &quietIsr, nullptr, m_line.Vector(),
                                               kDeviceIrql, kDeviceIrql, LevelSensitive, TRUE, 1, FALSE));
  ASSERT_EQ(STATUS_SUCCESS, Connect(LevelSensitive, TRUE));

  m_device.Request();
  EXPECT_EQ(1, quietIsr.runs.load()) << "the first routine is asked first";
  EXPECT_EQ(0, quietIsr.claims.load());
  EXPECT_EQ(kDeviceIrql, quietIsr.irql.load());
  EXPECT_EQ(1, m_isr.claims.load());
  IoDisconnectInterrupt(first);
}

TEST_F(InterruptTest, ConnectionsThatAreRefused) {
  struct Case {
    const char* name;
    ULONG vector;
    KIRQL irql;
    KIRQL synchronizeIrql;
    KINTERRUPT_MODE mode;
    BOOLEAN share;
  };
  // Each is tried against a line that has a shareable level-sensitive interrupt connected already.
  const Case kCases[] = {
      {"unknown vector", 0x77, kDeviceIrql, kDeviceIrql, LevelSensitive, TRUE},
      {"not shareable", 0x39, kDeviceIrql, kDeviceIrql, LevelSensitive, FALSE},
      {"another mode", 0x39, kDeviceIrql, kDeviceIrql, Latched, TRUE},
      {"synchronize level below the device level", 0x39, kDeviceIrql, kDeviceIrql - 1, LevelSensitive, TRUE},
      {"dispatch level is no device level", 0x39, DISPATCH_LEVEL, DISPATCH_LEVEL, LevelSensitive, TRUE},
  };
  ASSERT_EQ(STATUS_SUCCESS, Connect(LevelSensitive, TRUE));
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Isr other;
    KINTERRUPT stale{};
    PKINTERRUPT interrupt = &stale;
    EXPECT_EQ(STATUS_INVALID_PARAMETER, IoConnectInterrupt(&interrupt, ServiceRoutine, &other, nullptr, c.vector,
                                                           c.irql, c.synchronizeIrql, c.mode, c.share, 1, FALSE));
    EXPECT_EQ(nullptr, interrupt);
  }
  // And a line in use cannot be taken without sharing by the first either.
  IoDisconnectInterrupt(m_interrupt);
  ASSERT_EQ(STATUS_SUCCESS, Connect(LevelSensitive, FALSE));
  Isr other;
  PKINTERRUPT interrupt = nullptr;
  EXPECT_EQ(STATUS_INVALID_PARAMETER, IoConnectInterrupt(&interrupt, ServiceRoutine, &other, nullptr,
                                                         m_line.Vector(), kDeviceIrql, kDeviceIrql, LevelSensitive,
                                                         TRUE, 1, FALSE));
}

struct SyncContext {
  Isr* isr;
  FakeDevice* device;
  std::thread* deviceThread;
  KIRQL irql = 0;
  bool lockHeld = false;
  int runsInside = -1;
  bool waiterSeen = false;
};

TEST_F(InterruptTest, SynchronizeExecutionKeepsTheServiceRoutineOut) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  std::thread deviceThread;
  SyncContext context{&m_isr, &m_device, &deviceThread};
  const BOOLEAN result = KeSynchronizeExecution(
      m_interrupt,
      [](PVOID raw) -> BOOLEAN {
        auto* c = static_cast<SyncContext*>(raw);
        c->irql = KeGetCurrentIrql();
        c->lockHeld = c->isr->lock.Owner.load() != 0;
        // The device asks for service from its own thread while this routine holds the lock.
        *c->deviceThread = std::thread([device = c->device] { device->Request(); });
        c->waiterSeen = qv::test::WaitUntil([c] { return c->isr->lock.Waiters.load() == 1; });
        c->runsInside = c->isr->runs.load();
        return TRUE;
      },
      &context);
  deviceThread.join();

  EXPECT_EQ(TRUE, result);
  EXPECT_EQ(kSynchronizeIrql, context.irql);
  EXPECT_TRUE(context.lockHeld);
  EXPECT_TRUE(context.waiterSeen) << "the device thread never came to wait for the lock";
  EXPECT_EQ(0, context.runsInside) << "the service routine ran inside the synchronised section";
  EXPECT_EQ(1, m_isr.claims.load());
  EXPECT_EQ(PASSIVE_LEVEL, KeGetCurrentIrql());
}

TEST_F(InterruptTest, LineRaisedInsideSynchronizeExecutionIsServicedAfterIt) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  SyncContext context{&m_isr, &m_device, nullptr};
  EXPECT_EQ(FALSE, KeSynchronizeExecution(
                       m_interrupt,
                       [](PVOID raw) -> BOOLEAN {
                         auto* c = static_cast<SyncContext*>(raw);
                         c->device->Request();
                         c->runsInside = c->isr->runs.load();
                         return FALSE;
                       },
                       &context));
  EXPECT_EQ(0, context.runsInside);
  EXPECT_EQ(1, m_isr.claims.load());
}

struct BlockingIsr {
  qv::sys::Event entered;
  qv::sys::Event release;
  std::atomic<int> runs{0};
};

// Stays in the routine until the test releases it.
BOOLEAN BlockingServiceRoutine(PKINTERRUPT, PVOID context) {
  auto* isr = static_cast<BlockingIsr*>(context);
  ++isr->runs;
  isr->entered.Set();
  EXPECT_EQ(qv::sys::kWaitObject0, isr->release.Wait(static_cast<uint32_t>(qv::test::kWaitLimit.count())));
  return TRUE;
}

TEST(InterruptDisconnectTest, DisconnectWaitsForTheRunningServiceRoutine) {
  const uint32_t waitMs = static_cast<uint32_t>(qv::test::kWaitLimit.count());
  qv::kernel::InterruptLine line(0x3B);
  BlockingIsr isr;
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoConnectInterrupt(&interrupt, BlockingServiceRoutine, &isr, nullptr, line.Vector(),
                                               kDeviceIrql, kDeviceIrql, Latched, FALSE, 1, FALSE));
  std::thread deviceThread([&line] { line.Assert(); });
  ASSERT_EQ(qv::sys::kWaitObject0, isr.entered.Wait(waitMs));

  std::atomic<pid_t> disconnectTid{0};
  std::atomic<bool> disconnected{false};
  std::thread disconnectThread([&] {
    disconnectTid = qv::test::KernelThreadId();
    IoDisconnectInterrupt(interrupt);
    disconnected = true;
  });
  ASSERT_TRUE(qv::test::WaitUntil([&] {
    return disconnectTid.load() != 0 && qv::test::IsThreadBlocked(disconnectTid.load());
  }));
  EXPECT_FALSE(disconnected.load()) << "disconnected while its service routine ran";
  isr.release.Set();
  disconnectThread.join();
  deviceThread.join();
  EXPECT_TRUE(disconnected.load());

  // Gone: the next edge finds nothing to run.
  line.Deassert();
  line.Assert();
  EXPECT_EQ(1, isr.runs.load());
}

TEST_F(InterruptTest, DeviceThreadInterruptsAndTheDpcCompletesTheWork) {
  ASSERT_EQ(STATUS_SUCCESS, Connect());
  std::thread deviceThread([this] { m_device.Request(2); });
  deviceThread.join();
  EXPECT_EQ(2, m_isr.claims.load());
  EXPECT_EQ(kSynchronizeIrql, m_isr.irql.load());
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(1, m_dpcRuns);
}

}  // namespace
