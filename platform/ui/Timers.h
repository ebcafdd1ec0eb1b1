#pragma once
// Timers and the clock of the GUI programs. A timer calls back on the GUI thread between events, as a window timer
// does; the Qt implementation is a QTimer. Tests use ManualTimers, whose time passes only when the test moves it,
// so that no test waits for a timer to come due.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv::ui {

/// The time a program reads: a monotonic millisecond count for spans, and the wall clock for what it shows.
class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual int64_t NowMs() const = 0;
  [[nodiscard]] virtual std::chrono::system_clock::time_point WallTime() const = 0;
};

/// A repeating timer. Start again restarts it with the new interval and callback; the callback runs on the GUI
/// thread and may stop or restart its own timer.
class Timer {
 public:
  virtual ~Timer() = default;
  virtual void Start(std::chrono::milliseconds interval, std::function<void()> tick) = 0;
  virtual void Stop() = 0;
  [[nodiscard]] virtual bool IsActive() const = 0;
};

/// Makes timers and gives the clock they run on.
class Timers {
 public:
  virtual ~Timers() = default;
  [[nodiscard]] virtual std::unique_ptr<Timer> CreateTimer() = 0;
  [[nodiscard]] virtual const Clock& GetClock() const = 0;
};

}  // namespace qv::ui
