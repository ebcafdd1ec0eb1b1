#pragma once

#include "platform/ui/Timers.h"

namespace qv::ui {

/// The steady clock for spans and the system clock for the wall time.
class SystemClock final : public Clock {
 public:
  [[nodiscard]] int64_t NowMs() const override;
  [[nodiscard]] std::chrono::system_clock::time_point WallTime() const override;
};

/// QTimer-based timers on the thread that creates them, which must run a Qt event loop.
class QtTimers final : public Timers {
 public:
  [[nodiscard]] std::unique_ptr<Timer> CreateTimer() override;
  [[nodiscard]] const Clock& GetClock() const override { return m_clock; }

 private:
  SystemClock m_clock;
};

}  // namespace qv::ui
