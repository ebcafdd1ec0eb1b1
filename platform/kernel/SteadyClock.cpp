#include "platform/kernel/SteadyClock.h"

namespace qv::kernel {

int64_t SteadyClock::Now() const {
  return std::chrono::duration_cast<Ticks>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::chrono::steady_clock::time_point SteadyClock::ToTimePoint(int64_t ticks) {
  return std::chrono::steady_clock::time_point(
      std::chrono::duration_cast<std::chrono::steady_clock::duration>(Ticks(ticks)));
}

}  // namespace qv::kernel
