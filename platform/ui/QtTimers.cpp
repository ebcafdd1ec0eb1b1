/*
 * Implements the timer and clock interfaces with QTimer and the standard clocks. Start stores the
 * callback, and each timeout runs it, again and again until Stop.
 */
#include "platform/ui/QtTimers.h"

#include <QTimer>

namespace qv::ui {
namespace {

class QtTimer final : public Timer {
 public:
  QtTimer() {
    QObject::connect(&m_timer, &QTimer::timeout, [this] {
      // A copy: the callback may restart this timer and so replace m_tick while it runs.
      const std::function<void()> tick = m_tick;
      if (tick) tick();
    });
  }
  // Starting a running timer replaces its callback and begins the new interval afresh.
  void Start(std::chrono::milliseconds interval, std::function<void()> tick) override {
    m_tick = std::move(tick);
    m_timer.start(interval);
  }
  void Stop() override { m_timer.stop(); }
  bool IsActive() const override { return m_timer.isActive(); }

 private:
  QTimer m_timer;
  std::function<void()> m_tick;
};

}  // namespace

// The steady clock has no fixed epoch, so only the difference between two readings has a meaning.
int64_t SystemClock::NowMs() const {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::chrono::system_clock::time_point SystemClock::WallTime() const { return std::chrono::system_clock::now(); }

std::unique_ptr<Timer> QtTimers::CreateTimer() { return std::make_unique<QtTimer>(); }

}  // namespace qv::ui
