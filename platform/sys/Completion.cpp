#include "platform/sys/Completion.h"

#include <atomic>
#include <cassert>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "platform/sys/LastError.h"
#include "platform/sys/ThreadPort.h"
#include "platform/sys/Wait.h"

namespace qv::sys {
namespace detail {

namespace {

std::atomic<uint32_t> g_nextThreadId{1};
std::atomic<uint64_t> g_nextTicket{1};
std::atomic<uint64_t> g_nextGroup{1};

// Ports by thread id. Never destroyed: threads may still retire their ports while the process exits.
struct Registry {
  std::mutex mutex;
  std::unordered_map<uint32_t, std::shared_ptr<ThreadPort>> ports;
};

Registry& TheRegistry() {
  static Registry* registry = new Registry;
  return *registry;
}

void Retire(ThreadPort& port) {
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    r.ports.erase(port.m_id);
  }
  std::deque<ThreadPort::Entry> dropped;
  {
    std::lock_guard lock(port.m_mutex);
    port.m_alive = false;
    dropped.swap(port.m_queue);
    port.m_cancelled.clear();
    port.m_messages.clear();
    port.m_timers.clear();
  }
  // `dropped` is destroyed here, outside the lock: a routine's captures may post or wait themselves.
}

// The calling thread's port; retired when the thread exits.
struct PortHolder {
  std::shared_ptr<ThreadPort> port;
  ~PortHolder() {
    if (port) Retire(*port);
  }
};

thread_local PortHolder t_port;

}  // namespace

std::shared_ptr<ThreadPort> LookupPort(uint32_t id) {
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  auto it = r.ports.find(id);
  return it == r.ports.end() ? nullptr : it->second;
}

void ForEachPort(const std::function<void(ThreadPort&)>& fn) {
  std::vector<std::shared_ptr<ThreadPort>> ports;
  {
    Registry& r = TheRegistry();
    std::lock_guard lock(r.mutex);
    for (const auto& [id, port] : r.ports) ports.push_back(port);
  }
  for (const auto& port : ports) fn(*port);
}

Deadline DeadlineAfter(uint32_t ms) {
  if (ms == kInfinite) return Deadline::max();
  return std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
}

std::shared_ptr<ThreadPort> CreatePort() {
  auto port = std::make_shared<ThreadPort>(g_nextThreadId.fetch_add(1, std::memory_order_relaxed));
  Registry& r = TheRegistry();
  std::lock_guard lock(r.mutex);
  r.ports.emplace(port->m_id, port);
  return port;
}

void AdoptPort(std::shared_ptr<ThreadPort> port) {
  assert(!t_port.port && "a thread adopts its port before it uses one");
  t_port.port = std::move(port);
}

ThreadPort& CurrentPort() {
  if (!t_port.port) t_port.port = CreatePort();
  return *t_port.port;
}

uint32_t PortId(const ThreadPort& port) { return port.m_id; }

void RetirePort(ThreadPort& port) { Retire(port); }

void WakePort(ThreadPort& port) {
  std::lock_guard lock(port.m_mutex);
  port.m_woken = true;
  port.m_cv.notify_one();
}

bool Park(ThreadPort& port, Deadline deadline, bool alertable) {
  std::unique_lock lock(port.m_mutex);
  auto ready = [&] { return port.m_woken || (alertable && !port.m_queue.empty()); };
  // Seen by others only while the condition variable has released the lock, that is, while really blocked.
  port.m_parked = true;
  bool woken = true;
  if (deadline == Deadline::max()) {
    port.m_cv.wait(lock, ready);
  } else {
    woken = port.m_cv.wait_until(lock, deadline, ready);
  }
  port.m_parked = false;
  if (!woken) return false;
  port.m_woken = false;
  return true;
}

size_t RunCompletions(ThreadPort& port) {
  size_t ran = 0;
  for (;;) {
    ThreadPort::Entry entry;
    {
      std::lock_guard lock(port.m_mutex);
      if (port.m_queue.empty()) break;
      entry = std::move(port.m_queue.front());
      port.m_queue.pop_front();
    }
    // One at a time, unlocked: a routine may post, cancel the rest of its group, or wait (non-alertably).
    entry.routine();
    ++ran;
  }
  return ran;
}

}  // namespace detail

uint32_t CurrentThreadId() { return detail::PortId(detail::CurrentPort()); }

uint64_t NewCompletionGroup() { return detail::g_nextGroup.fetch_add(1, std::memory_order_relaxed); }

uint64_t PostCompletion(uint32_t threadId, std::function<void()> routine, uint64_t group) {
  if (!routine) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  std::shared_ptr<detail::ThreadPort> port = detail::LookupPort(threadId);
  if (!port) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  std::lock_guard lock(port->m_mutex);
  if (!port->m_alive) {
    SetLastError(kErrorInvalidHandle);
    return 0;
  }
  if (group != 0 && port->m_cancelled.count(group) != 0) {
    SetLastError(kErrorOperationAborted);
    return 0;
  }
  const uint64_t ticket = detail::g_nextTicket.fetch_add(1, std::memory_order_relaxed);
  port->m_queue.push_back({group, std::move(routine)});
  port->m_cv.notify_one();
  return ticket;
}

size_t CancelCompletions(uint64_t group) {
  if (group == 0) {
    SetLastError(kErrorInvalidParameter);
    return 0;
  }
  detail::ThreadPort& port = detail::CurrentPort();
  std::vector<std::function<void()>> removed;
  {
    std::lock_guard lock(port.m_mutex);
    if (port.m_alive) port.m_cancelled.insert(group);
    for (auto it = port.m_queue.begin(); it != port.m_queue.end();) {
      if (it->group == group) {
        removed.push_back(std::move(it->routine));
        it = port.m_queue.erase(it);
      } else {
        ++it;
      }
    }
  }
  return removed.size();  // the routines are destroyed unrun, outside the lock
}

size_t PendingCompletions() {
  detail::ThreadPort& port = detail::CurrentPort();
  std::lock_guard lock(port.m_mutex);
  return port.m_queue.size();
}

bool IsThreadWaiting(uint32_t threadId) {
  std::shared_ptr<detail::ThreadPort> port = detail::LookupPort(threadId);
  if (!port) return false;
  std::lock_guard lock(port->m_mutex);
  return port->m_parked;
}

}  // namespace qv::sys
