#include "platform/kernel/ManualClock.h"

#include <cassert>

namespace qv::kernel {

int64_t ManualClock::Now() const {
  std::lock_guard lock(m_mutex);
  return m_now;
}

void ManualClock::Advance(int64_t ticks) {
  assert(ticks >= 0 && "a clock does not run backwards");
  std::function<void(int64_t)> hook;
  int64_t now = 0;
  {
    std::lock_guard lock(m_mutex);
    m_now += ticks;
    now = m_now;
    hook = m_hook;
  }
  // Outside the lock: the hook reads the clock again.
  if (hook) hook(now);
}

void ManualClock::SetAdvanceHook(std::function<void(int64_t now)> hook) {
  std::lock_guard lock(m_mutex);
  m_hook = std::move(hook);
}

}  // namespace qv::kernel
