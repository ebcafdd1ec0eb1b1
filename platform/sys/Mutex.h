#pragma once
// An unnamed mutex with the semantics of a Windows mutex used within one process: recursive, gained by a timed
// wait that reports a status, released by its owner only.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "platform/sys/Wait.h"

namespace qv::sys {

/// A recursive mutex with timed waits. The owner may gain it again; it is free once released as often as gained.
/// A thread that ends while holding it leaves it held (no abandoned state).
class RecursiveMutex {
 public:
  RecursiveMutex() = default;
  RecursiveMutex(const RecursiveMutex&) = delete;
  RecursiveMutex& operator=(const RecursiveMutex&) = delete;

  /// Waits up to `ms` (or kInfinite): kWaitObject0 when gained (re-entry by the owner counts at once), else
  /// kWaitTimeout. Not alertable.
  [[nodiscard]] uint32_t Wait(uint32_t ms);

  /// Releases one hold. False, with ERROR_NOT_OWNER, when the calling thread does not hold the mutex.
  [[nodiscard]] bool Release();

  /// True when the calling thread holds the mutex.
  bool IsHeldByCurrentThread() const;

 private:
  mutable std::mutex m_mutex;
  std::condition_variable m_cv;
  std::thread::id m_owner;   // guarded by m_mutex; default id when free
  uint32_t m_count = 0;      // holds of the owner; guarded by m_mutex
};

/// Holds a RecursiveMutex for a scope when the wait gained it; Result() is the wait's result.
class MutexGuard {
 public:
  MutexGuard(RecursiveMutex& mutex, uint32_t ms) : m_mutex(mutex), m_result(mutex.Wait(ms)) {}
  ~MutexGuard() {
    if (Owns()) (void)m_mutex.Release();
  }
  MutexGuard(const MutexGuard&) = delete;
  MutexGuard& operator=(const MutexGuard&) = delete;

  bool Owns() const { return m_result == kWaitObject0; }
  uint32_t Result() const { return m_result; }

 private:
  RecursiveMutex& m_mutex;
  const uint32_t m_result;
};

}  // namespace qv::sys
