#pragma once
// The time every timer and timed wait of the kernel layer reads, in 100-ns ticks (the unit of NT's due times)
// from an arbitrary start. The running kernel reads the steady clock; unit tests give a manual clock and move it on
// themselves, so that no test waits for real time to pass.

#include <cstdint>

namespace qv::kernel {

constexpr int64_t kTicksPerMillisecond = 10'000;

class Clock {
 public:
  virtual ~Clock() = default;
  [[nodiscard]] virtual int64_t Now() const = 0;
};

}  // namespace qv::kernel
