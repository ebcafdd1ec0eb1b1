#pragma once

#include <vector>

#include "platform/ui/Timers.h"

namespace qv::ui {

/// Timers and a clock for tests: time stands still until Advance moves it, and then every timer that comes due
/// ticks on the test's thread, in time order, as often as its interval fits.
class ManualTimers final : public Timers {
 public:
  explicit ManualTimers(int64_t startMs = 0, std::chrono::system_clock::time_point wall = {});
  ~ManualTimers() override;
  ManualTimers(const ManualTimers&) = delete;
  ManualTimers& operator=(const ManualTimers&) = delete;

  [[nodiscard]] std::unique_ptr<Timer> CreateTimer() override;
  [[nodiscard]] const Clock& GetClock() const override { return m_clock; }

  /// Moves the time on by `ms`, ticking the timers that come due on the way.
  void Advance(std::chrono::milliseconds ms);
  /// How many timers are running.
  [[nodiscard]] size_t ActiveTimers() const;

 private:
  class ManualClock final : public Clock {
   public:
    int64_t NowMs() const override { return nowMs; }
    std::chrono::system_clock::time_point WallTime() const override {
      return wallStart + std::chrono::milliseconds(nowMs - startMs);
    }
    int64_t startMs = 0;
    int64_t nowMs = 0;
    std::chrono::system_clock::time_point wallStart;
  };
  class ManualTimer;
  friend class ManualTimer;

  ManualClock m_clock;
  std::vector<ManualTimer*> m_timers;  // alive timers; each removes itself when destroyed
};

}  // namespace qv::ui
