/*
 * Ownership is plain data, an owner id and a hold count, and m_mutex is held only while these are
 * read or changed, so waiters sleep on m_cv instead.
 */
#include "platform/sys/Mutex.h"

#include <chrono>

#include "platform/sys/LastError.h"

namespace qv::sys {

uint32_t RecursiveMutex::Wait(uint32_t ms) {
  const std::thread::id self = std::this_thread::get_id();
  std::unique_lock lock(m_mutex);
  if (m_owner == self) {
    ++m_count;
    return kWaitObject0;
  }
  auto free = [this] { return m_count == 0; };
  if (ms == kInfinite) {
    m_cv.wait(lock, free);
  } else if (!m_cv.wait_until(lock, std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), free)) {
    return kWaitTimeout;
  }
  m_owner = self;
  m_count = 1;
  return kWaitObject0;
}

bool RecursiveMutex::Release() {
  std::unique_lock lock(m_mutex);
  if (m_count == 0 || m_owner != std::this_thread::get_id()) {
    SetLastError(kErrorNotOwner);
    return false;
  }
  if (--m_count == 0) {
    m_owner = std::thread::id();
    // Unlocking first keeps the woken waiter from blocking at once on m_mutex; one wake is enough,
    // since one thread can gain it.
    lock.unlock();
    m_cv.notify_one();
  }
  return true;
}

bool RecursiveMutex::IsHeldByCurrentThread() const {
  std::lock_guard lock(m_mutex);
  return m_count != 0 && m_owner == std::this_thread::get_id();
}

}  // namespace qv::sys
