#include "platform/sys/MessageQueue.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <utility>

#include "platform/sys/LastError.h"
#include "platform/sys/ThreadPort.h"

namespace qv::sys {
namespace {

constexpr int64_t kTicksPerMs = 10'000;

struct MessageTime {
  std::mutex mutex;
  std::shared_ptr<const std::function<int64_t()>> now;  // null: the steady clock
};

MessageTime& TheTime() {
  static MessageTime* time = new MessageTime;
  return *time;
}

std::shared_ptr<const std::function<int64_t()>> TimeSource() {
  MessageTime& t = TheTime();
  std::lock_guard lock(t.mutex);
  return t.now;
}

int64_t SteadyTicks() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
             .count() /
         100;
}

}  // namespace

bool PostThreadMessageA(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam) {
  std::shared_ptr<detail::ThreadPort> port = detail::LookupPort(threadId);
  if (!port) {
    SetLastError(kErrorInvalidThreadId);
    return false;
  }
  std::lock_guard lock(port->m_mutex);
  if (!port->m_alive) {
    SetLastError(kErrorInvalidThreadId);
    return false;
  }
  port->m_messages.push_back({message, wParam, lParam});
  port->m_cv.notify_one();
  return true;
}

bool GetMessageA(Msg* msg) {
  detail::ThreadPort& port = detail::CurrentPort();
  std::unique_lock lock(port.m_mutex);
  for (;;) {
    if (!port.m_messages.empty()) {
      *msg = port.m_messages.front();
      port.m_messages.pop_front();
      return msg->message != WM_QUIT;
    }
    if (port.m_quit) {
      port.m_quit = false;
      *msg = {WM_QUIT, static_cast<uintptr_t>(port.m_exitCode), 0};
      return false;
    }
    const auto source = TimeSource();
    const int64_t now = source ? (*source)() : SteadyTicks();
    auto first = port.m_timers.end();
    for (auto it = port.m_timers.begin(); it != port.m_timers.end(); ++it) {
      if (first == port.m_timers.end() || it->second.due < first->second.due) first = it;
    }
    if (first != port.m_timers.end() && first->second.due <= now) {
      // One tick for all the periods that passed; the next is due at the timer's next period after now.
      detail::ThreadPort::Timer& timer = first->second;
      timer.due += timer.period * ((now - timer.due) / timer.period + 1);
      *msg = {WM_TIMER, first->first, 0};
      return true;
    }
    const uint64_t moved = port.m_timeMoved;
    const auto ready = [&] { return !port.m_messages.empty() || port.m_quit || port.m_timeMoved != moved; };
    port.m_parked = true;
    if (source || first == port.m_timers.end()) {
      port.m_cv.wait(lock, ready);
    } else {
      port.m_cv.wait_for(lock, std::chrono::nanoseconds((first->second.due - now) * 100), ready);
    }
    port.m_parked = false;
  }
}

void PostQuitMessage(int exitCode) {
  detail::ThreadPort& port = detail::CurrentPort();
  std::lock_guard lock(port.m_mutex);
  port.m_quit = true;
  port.m_exitCode = exitCode;
}

void SetTimer(uintptr_t id, uint32_t ms) {
  const auto source = TimeSource();
  const int64_t now = source ? (*source)() : SteadyTicks();
  const int64_t period = int64_t{ms == 0 ? 1 : ms} * kTicksPerMs;
  detail::ThreadPort& port = detail::CurrentPort();
  std::lock_guard lock(port.m_mutex);
  port.m_timers[id] = {period, now + period};
}

bool KillTimer(uintptr_t id) {
  detail::ThreadPort& port = detail::CurrentPort();
  std::lock_guard lock(port.m_mutex);
  if (port.m_timers.erase(id) == 0) {
    SetLastError(kErrorInvalidParameter);
    return false;
  }
  return true;
}

void SetMessageTime(std::function<int64_t()> now) {
  MessageTime& t = TheTime();
  std::lock_guard lock(t.mutex);
  t.now = now ? std::make_shared<const std::function<int64_t()>>(std::move(now)) : nullptr;
}

void WakeMessageLoops() {
  detail::ForEachPort([](detail::ThreadPort& port) {
    std::lock_guard lock(port.m_mutex);
    ++port.m_timeMoved;
    port.m_cv.notify_one();
  });
}

}  // namespace qv::sys
