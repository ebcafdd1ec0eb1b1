#pragma once
// Waitable objects and the waits on them, with the semantics of Windows' WaitForSingleObjectEx,
// WaitForMultipleObjectsEx and SleepEx.
//
// A wait registers the calling thread with each object it waits on; signalling an object wakes the registered
// threads, which then look again. No wait polls. Time-outs are measured on the steady clock.
//
// Alertable waits: a wait with `alertable` first runs every completion queued for the calling thread (see
// Completion.h), in post order, and when it ran any returns kWaitIoCompletion at once; otherwise it waits and also
// wakes up when a completion is posted to it. Non-alertable waits never run completions.

#include <cstdint>
#include <mutex>
#include <span>
#include <vector>

#include "platform/sys/Wait.h"

namespace qv::sys {

namespace detail {
class ThreadPort;
}

/// Something a thread can wait on: an event (Event.h), or the end of a thread (Thread.h). Not copyable; must not be
/// destroyed while a thread waits on it.
class Waitable {
 public:
  Waitable(const Waitable&) = delete;
  Waitable& operator=(const Waitable&) = delete;
  virtual ~Waitable();

  /// Waits up to `ms` (or kInfinite) for the object: kWaitObject0 when signalled (an auto-reset object is reset by
  /// the wait that takes it), kWaitTimeout, or kWaitIoCompletion (alertable only, see above).
  [[nodiscard]] uint32_t Wait(uint32_t ms, bool alertable = false);

  /// True while the object is signalled. Does not consume an auto-reset signal.
  bool IsSet() const;

 protected:
  Waitable(bool manualReset, bool initialState);

  void Signal();
  void Unsignal();

 private:
  friend uint32_t WaitForAny(std::span<Waitable* const> objects, uint32_t ms, bool alertable);

  // Takes the signal when set (resetting an auto-reset object) and returns true; otherwise makes sure `port` is
  // woken by the next Signal().
  bool AcquireOrRegister(detail::ThreadPort& port);
  void Unregister(detail::ThreadPort& port);

  const bool m_manualReset;
  mutable std::mutex m_mutex;
  bool m_signalled;                             // guarded by m_mutex
  std::vector<detail::ThreadPort*> m_waiters;   // threads waiting on this object; guarded by m_mutex
};

constexpr size_t kMaximumWaitObjects = 64;

/// Waits for any of `objects`: kWaitObject0 + the index of the signalled one (the lowest index when several are;
/// only that one is taken), kWaitTimeout, kWaitIoCompletion (alertable only), or kWaitFailed with
/// ERROR_INVALID_PARAMETER for no objects, more than kMaximumWaitObjects, or a null entry.
[[nodiscard]] uint32_t WaitForAny(std::span<Waitable* const> objects, uint32_t ms, bool alertable = false);

/// Sleeps `ms` (kInfinite: until a completion, when alertable). Returns 0, or kWaitIoCompletion when alertable and
/// completions ran.
uint32_t SleepEx(uint32_t ms, bool alertable);

}  // namespace qv::sys
