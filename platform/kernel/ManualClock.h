#pragma once

#include <functional>
#include <mutex>

#include "platform/kernel/Clock.h"

namespace qv::kernel {

/// A clock that stands still until a test moves it on. Time passes only in Advance, which then runs the hook that
/// the kernel installs (its timer expiry) on the test's thread, so a timer fires exactly when the test says.
class ManualClock final : public Clock {
 public:
  explicit ManualClock(int64_t start = 0) : m_now(start) {}

  [[nodiscard]] int64_t Now() const override;

  /// Moves the time on by `ticks` (not negative), then runs the hook with the new time.
  void Advance(int64_t ticks);

  /// Sets (or with an empty function removes) what Advance runs after it moved the time.
  void SetAdvanceHook(std::function<void(int64_t now)> hook);

 private:
  mutable std::mutex m_mutex;
  int64_t m_now;                                 // guarded by m_mutex
  std::function<void(int64_t now)> m_hook;       // guarded by m_mutex
};

}  // namespace qv::kernel
