/*
 * Simulates time by jumping the clock from one due time to the next and calling the ticks directly
 * from Advance. Callers own the timers, while ManualTimers keeps plain pointers to them, so a
 * timer enters the list when built and leaves it when destroyed. Either side may be destroyed
 * first.
 */
#include "platform/ui/scripted/ManualTimers.h"

#include <algorithm>
#include <optional>

namespace qv::ui {

class ManualTimers::ManualTimer final : public Timer {
 public:
  explicit ManualTimer(ManualTimers& owner) : m_owner(&owner) { m_owner->m_timers.push_back(this); }
  ~ManualTimer() override {
    if (m_owner) std::erase(m_owner->m_timers, this);
  }
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override {
    // An interval of 0 would never move the due time on, and Advance would loop forever.
    m_interval = std::max<int64_t>(1, interval.count());
    m_due = m_owner ? m_owner->m_clock.nowMs + m_interval : 0;
    m_tick = std::move(tick);
    m_active = true;
  }
  void Stop() override { m_active = false; }
  bool IsActive() const override { return m_active; }

  void Orphan() { m_owner = nullptr; }

  int64_t m_interval = 1;
  int64_t m_due = 0;
  bool m_active = false;
  std::function<void()> m_tick;

 private:
  ManualTimers* m_owner;
};

ManualTimers::ManualTimers(int64_t startMs, std::chrono::system_clock::time_point wall) {
  m_clock.startMs = startMs;
  m_clock.nowMs = startMs;
  m_clock.wallStart = wall;
}

ManualTimers::~ManualTimers() {
  // Clears the back pointer so that a timer outliving this object does not erase itself from a
  // destroyed list.
  for (ManualTimer* timer : m_timers) timer->Orphan();
}

std::unique_ptr<Timer> ManualTimers::CreateTimer() { return std::make_unique<ManualTimer>(*this); }

void ManualTimers::Advance(std::chrono::milliseconds ms) {
  const int64_t end = m_clock.nowMs + ms.count();
  while (true) {
    // The timer due first; a tick may start, stop or destroy timers, so the list is searched again each time.
    ManualTimer* next = nullptr;
    for (ManualTimer* timer : m_timers) {
      // The strict comparison lets the timer created first win when two are due at the same time.
      if (timer->m_active && timer->m_due <= end && (!next || timer->m_due < next->m_due)) next = timer;
    }
    if (!next) break;
    m_clock.nowMs = next->m_due;
    // Moved on before the tick, so that a Start inside the tick has the last word. From 0, a 10 ms
    // timer and Advance(25) tick at 10 and 20, leaving the clock at 25 and the next tick due at
    // 30.
    next->m_due += next->m_interval;
    // A copy, because the tick may restart or destroy its timer and so replace the function while
    // it runs.
    const std::function<void()> tick = next->m_tick;
    if (tick) tick();
  }
  m_clock.nowMs = end;
}

size_t ManualTimers::ActiveTimers() const {
  return static_cast<size_t>(std::count_if(m_timers.begin(), m_timers.end(), [](const ManualTimer* timer) {
    return timer->m_active;
  }));
}

}  // namespace qv::ui
