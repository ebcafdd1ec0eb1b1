#include "platform/kernel/TimerQueue.h"

#include "platform/kernel/DpcQueue.h"

namespace qv::kernel {

void TimerQueue::Unlink(KTIMER& timer) {
  auto [first, last] = m_set.equal_range(timer.DueTime);
  for (auto it = first; it != last; ++it) {
    if (it->second == &timer) {
      m_set.erase(it);
      break;
    }
  }
  timer.Inserted = FALSE;
}

bool TimerQueue::Set(KTIMER& timer, int64_t due, KDPC* dpc) {
  bool wasSet = false;
  {
    std::lock_guard lock(m_mutex);
    wasSet = timer.Inserted;
    if (wasSet) Unlink(timer);
    timer.DueTime = due;
    timer.Dpc = dpc;
    timer.Signaled = FALSE;
    timer.Inserted = TRUE;
    m_set.emplace(due, &timer);
  }
  // The timer thread may sleep until a later due time.
  m_changed.notify_all();
  return wasSet;
}

bool TimerQueue::Cancel(KTIMER& timer) {
  std::lock_guard lock(m_mutex);
  if (!timer.Inserted) return false;
  Unlink(timer);
  return true;
}

bool TimerQueue::IsSignaled(const KTIMER& timer) {
  std::lock_guard lock(m_mutex);
  return timer.Signaled != FALSE;
}

void TimerQueue::Expire(int64_t now) {
  std::lock_guard lock(m_mutex);
  while (!m_set.empty() && m_set.begin()->first <= now) {
    KTIMER& timer = *m_set.begin()->second;
    m_set.erase(m_set.begin());
    timer.Inserted = FALSE;
    timer.Signaled = TRUE;
    // Queued while the lock is held, so that a KeCancelTimer that returns FALSE finds the DPC queued already.
    if (timer.Dpc) m_dpcs.Insert(*timer.Dpc, nullptr, nullptr);
  }
}

void TimerQueue::RunUntilStopped(const SteadyClock& clock) {
  std::unique_lock lock(m_mutex);
  while (!m_stopped) {
    if (m_set.empty()) {
      m_changed.wait(lock);
      continue;
    }
    const int64_t due = m_set.begin()->first;
    if (clock.Now() < due) {
      m_changed.wait_until(lock, SteadyClock::ToTimePoint(due));
      continue;
    }
    lock.unlock();
    Expire(clock.Now());
    lock.lock();
  }
}

void TimerQueue::Stop() {
  {
    std::lock_guard lock(m_mutex);
    m_stopped = true;
  }
  m_changed.notify_all();
}

}  // namespace qv::kernel
