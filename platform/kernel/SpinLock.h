#pragma once
// Spin locks with the NT rules: taken at dispatch level (KeAcquireSpinLock raises to it and the release lowers
// back), or at dispatch level already (the *AtDpcLevel forms, in DPCs and at device level). Real mutual exclusion
// between threads; taking a lock the thread holds, or releasing one it does not hold, is a bug check.

#include <atomic>
#include <cstdint>

#include "platform/kernel/Irql.h"

/// Free when zeroed, as a lock inside zeroed driver memory must be. Waiters counts the threads that spin on it,
/// which lets a test see that a thread has come to wait.
struct KSPIN_LOCK {
  std::atomic<uintptr_t> Owner{0};
  std::atomic<uint32_t> Waiters{0};
};
using PKSPIN_LOCK = KSPIN_LOCK*;

void KeInitializeSpinLock(PKSPIN_LOCK spinLock);

/// At or below dispatch level: raises to dispatch level, stores the old level and takes the lock.
void KeAcquireSpinLock(PKSPIN_LOCK spinLock, PKIRQL oldIrql);
/// At dispatch level: releases the lock and lowers to `newIrql`, the level KeAcquireSpinLock stored.
void KeReleaseSpinLock(PKSPIN_LOCK spinLock, KIRQL newIrql);

/// At dispatch level or above: takes the lock without changing the level.
void KeAcquireSpinLockAtDpcLevel(PKSPIN_LOCK spinLock);
/// At dispatch level or above: releases the lock without changing the level.
void KeReleaseSpinLockFromDpcLevel(PKSPIN_LOCK spinLock);

namespace qv::kernel {

/// Takes and releases a spin lock at whatever level the caller runs, with the ownership checks of the routines
/// above: for the layer's own routines that may run at any level (the interlocked lists, the interrupt's lock).
void AcquireSpinLockRaw(KSPIN_LOCK& lock);
void ReleaseSpinLockRaw(KSPIN_LOCK& lock);

}  // namespace qv::kernel
