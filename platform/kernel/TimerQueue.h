#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>

#include "platform/kernel/SteadyClock.h"
#include "platform/kernel/Timer.h"

namespace qv::kernel {

class DpcQueue;

/// The kernel's set timers, by due time. Expiry runs either when a manual clock is advanced (Expire on the test's
/// thread) or on a timer thread that sleeps on the steady clock (RunUntilStopped).
class TimerQueue {
 public:
  explicit TimerQueue(DpcQueue& dpcs) : m_dpcs(dpcs) {}
  TimerQueue(const TimerQueue&) = delete;
  TimerQueue& operator=(const TimerQueue&) = delete;

  /// Sets `timer` to expire at `due` and queue `dpc`; true when it was set before.
  bool Set(KTIMER& timer, int64_t due, KDPC* dpc);
  /// True when `timer` was set; it is not any more.
  bool Cancel(KTIMER& timer);
  bool IsSignaled(const KTIMER& timer);

  /// Expires every timer due at or before `now`, earliest first: each is marked signalled and its DPC queued.
  void Expire(int64_t now);

  /// Expires timers as `clock` (the running kernel's) reaches them, until Stop(); the body of the timer thread.
  /// Its sleeps end at steady-clock instants, so a change of the wall clock moves no timer.
  void RunUntilStopped(const SteadyClock& clock);
  void Stop();

 private:
  // Unlinks a set timer; the lock is held.
  void Unlink(KTIMER& timer);

  DpcQueue& m_dpcs;
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::multimap<int64_t, KTIMER*> m_set;   // guarded by m_mutex, with the KTIMER fields of the timers in it
  bool m_stopped = false;                  // guarded by m_mutex
};

}  // namespace qv::kernel
