#include "platform/kernel/SpinLock.h"

#include <thread>

#include "platform/kernel/BugCheck.h"

namespace {

// A token of the calling thread that is never 0: the address of a thread-local object.
uintptr_t ThreadToken() {
  thread_local char t_token;
  return reinterpret_cast<uintptr_t>(&t_token);
}

}  // namespace

namespace qv::kernel {

void AcquireSpinLockRaw(KSPIN_LOCK& lock) {
  const uintptr_t self = ThreadToken();
  uintptr_t expected = 0;
  if (lock.Owner.compare_exchange_strong(expected, self, std::memory_order_acquire)) return;
  if (expected == self) BugCheck("a spin lock taken again by the thread that holds it");
  lock.Waiters.fetch_add(1, std::memory_order_relaxed);
  for (;;) {
    // Read before trying, so that a waiting thread does not keep the line dirty; yield because the holder may
    // share this processor with us.
    if (lock.Owner.load(std::memory_order_relaxed) == 0) {
      expected = 0;
      if (lock.Owner.compare_exchange_weak(expected, self, std::memory_order_acquire)) break;
    }
    std::this_thread::yield();
  }
  lock.Waiters.fetch_sub(1, std::memory_order_relaxed);
}

void ReleaseSpinLockRaw(KSPIN_LOCK& lock) {
  if (lock.Owner.load(std::memory_order_relaxed) != ThreadToken()) {
    BugCheck("a spin lock released by a thread that does not hold it");
  }
  lock.Owner.store(0, std::memory_order_release);
}

}  // namespace qv::kernel

void KeInitializeSpinLock(PKSPIN_LOCK spinLock) {
  spinLock->Owner.store(0, std::memory_order_relaxed);
  spinLock->Waiters.store(0, std::memory_order_relaxed);
}

void KeAcquireSpinLock(PKSPIN_LOCK spinLock, PKIRQL oldIrql) {
  if (KeGetCurrentIrql() > DISPATCH_LEVEL) qv::kernel::BugCheck("KeAcquireSpinLock above dispatch level");
  KeRaiseIrql(DISPATCH_LEVEL, oldIrql);
  qv::kernel::AcquireSpinLockRaw(*spinLock);
}

void KeReleaseSpinLock(PKSPIN_LOCK spinLock, KIRQL newIrql) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) qv::kernel::BugCheck("KeReleaseSpinLock not at dispatch level");
  qv::kernel::ReleaseSpinLockRaw(*spinLock);
  KeLowerIrql(newIrql);
}

void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK spinLock) {
  if (KeGetCurrentIrql() < DISPATCH_LEVEL) qv::kernel::BugCheck("KeAcquireSpinLockAtDpcLevel below dispatch level");
  qv::kernel::AcquireSpinLockRaw(*spinLock);
}

void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK spinLock) {
  if (KeGetCurrentIrql() < DISPATCH_LEVEL) {
    qv::kernel::BugCheck("KeReleaseSpinLockFromDpcLevel below dispatch level");
  }
  qv::kernel::ReleaseSpinLockRaw(*spinLock);
}
