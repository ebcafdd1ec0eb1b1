#pragma once

#include <chrono>

#include "platform/kernel/Clock.h"

namespace qv::kernel {

/// The monotonic clock of the system: the running kernel's time.
class SteadyClock final : public Clock {
 public:
  using Ticks = std::chrono::duration<int64_t, std::ratio<1, 10'000'000>>;

  [[nodiscard]] int64_t Now() const override;

  /// The steady-clock instant of a time in ticks, for a thread that sleeps until then.
  [[nodiscard]] static std::chrono::steady_clock::time_point ToTimePoint(int64_t ticks);
};

}  // namespace qv::kernel
