#pragma once
// The wake-up point of one thread, private to this layer: its completion queue (Completion.cpp) and its message
// queue with timers (MessageQueue.cpp) live here, so both exist from the thread's creation and die with it.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <unordered_set>

#include "platform/sys/Completion.h"
#include "platform/sys/MessageQueue.h"

namespace qv::sys::detail {

class ThreadPort {
 public:
  explicit ThreadPort(uint32_t id) : m_id(id) {}

  struct Entry {
    uint64_t group;
    std::function<void()> routine;
  };

  struct Timer {
    int64_t period = 0;  // in the message time's 100-ns ticks
    int64_t due = 0;
  };

  const uint32_t m_id;
  std::mutex m_mutex;
  std::condition_variable m_cv;
  bool m_woken = false;                        // guarded by m_mutex
  bool m_parked = false;                       // blocked in Park() or GetMessageA(); guarded by m_mutex
  bool m_alive = true;                         // guarded by m_mutex
  std::deque<Entry> m_queue;                   // guarded by m_mutex
  std::unordered_set<uint64_t> m_cancelled;    // groups cancelled on this thread; guarded by m_mutex
  std::deque<Msg> m_messages;                  // posted thread messages; guarded by m_mutex
  std::map<uintptr_t, Timer> m_timers;         // by timer id; guarded by m_mutex
  bool m_quit = false;                         // PostQuitMessage was called; guarded by m_mutex
  int m_exitCode = 0;                          // its code; guarded by m_mutex
  uint64_t m_timeMoved = 0;                    // bumped by WakeMessageLoops(); guarded by m_mutex
};

/// The registered port of thread `id`, or null when the id is unknown or the thread has ended.
std::shared_ptr<ThreadPort> LookupPort(uint32_t id);

/// Runs `fn` on every registered port (outside the registry's lock).
void ForEachPort(const std::function<void(ThreadPort&)>& fn);

}  // namespace qv::sys::detail
