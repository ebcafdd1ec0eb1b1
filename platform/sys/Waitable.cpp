#include "platform/sys/Waitable.h"

#include <algorithm>
#include <cassert>

#include "platform/sys/Completion.h"
#include "platform/sys/LastError.h"

namespace qv::sys {

Waitable::Waitable(bool manualReset, bool initialState)
    : m_manualReset(manualReset), m_signalled(initialState) {}

Waitable::~Waitable() { assert(m_waiters.empty() && "a waitable destroyed while a thread waits on it"); }

bool Waitable::IsSet() const {
  std::lock_guard lock(m_mutex);
  return m_signalled;
}

void Waitable::Signal() {
  std::lock_guard lock(m_mutex);
  m_signalled = true;
  // Every waiter looks again; for an auto-reset object the first to look takes it and the others wait on.
  for (detail::ThreadPort* port : m_waiters) detail::WakePort(*port);
}

void Waitable::Unsignal() {
  std::lock_guard lock(m_mutex);
  m_signalled = false;
}

bool Waitable::AcquireOrRegister(detail::ThreadPort& port) {
  std::lock_guard lock(m_mutex);
  if (m_signalled) {
    if (!m_manualReset) m_signalled = false;
    return true;
  }
  if (std::find(m_waiters.begin(), m_waiters.end(), &port) == m_waiters.end()) m_waiters.push_back(&port);
  return false;
}

void Waitable::Unregister(detail::ThreadPort& port) {
  std::lock_guard lock(m_mutex);
  auto it = std::find(m_waiters.begin(), m_waiters.end(), &port);
  if (it != m_waiters.end()) m_waiters.erase(it);
}

uint32_t Waitable::Wait(uint32_t ms, bool alertable) {
  Waitable* self = this;
  return WaitForAny(std::span<Waitable* const>(&self, 1), ms, alertable);
}

uint32_t WaitForAny(std::span<Waitable* const> objects, uint32_t ms, bool alertable) {
  if (objects.empty() || objects.size() > kMaximumWaitObjects ||
      std::find(objects.begin(), objects.end(), nullptr) != objects.end()) {
    SetLastError(kErrorInvalidParameter);
    return kWaitFailed;
  }
  detail::ThreadPort& port = detail::CurrentPort();
  const detail::Deadline deadline = detail::DeadlineAfter(ms);

  struct Registrations {
    std::span<Waitable* const> objects;
    detail::ThreadPort& port;
    ~Registrations() {
      for (Waitable* object : objects) object->Unregister(port);
    }
  } registrations{objects, port};

  for (;;) {
    if (alertable && detail::RunCompletions(port) > 0) return kWaitIoCompletion;
    for (size_t i = 0; i < objects.size(); ++i) {
      if (objects[i]->AcquireOrRegister(port)) return kWaitObject0 + static_cast<uint32_t>(i);
    }
    if (ms == 0 || !detail::Park(port, deadline, alertable)) return kWaitTimeout;
  }
}

uint32_t SleepEx(uint32_t ms, bool alertable) {
  detail::ThreadPort& port = detail::CurrentPort();
  const detail::Deadline deadline = detail::DeadlineAfter(ms);
  for (;;) {
    if (alertable && detail::RunCompletions(port) > 0) return kWaitIoCompletion;
    // Wake-ups meant for an earlier wait are stale here: keep sleeping until the deadline.
    if (ms == 0 || !detail::Park(port, deadline, alertable)) return 0;
  }
}

}  // namespace qv::sys
