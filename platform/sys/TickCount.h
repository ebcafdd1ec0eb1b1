#pragma once
// The millisecond tick of Windows' GetTickCount: milliseconds since an arbitrary start, wrapping at 2^32, for code
// that measures short spans by the tick (differences of two readings, taken as uint32_t, survive the wrap).

#include <cstdint>

namespace qv::sys {

/// Milliseconds on a monotonic clock, modulo 2^32. Never goes back while the process runs.
uint32_t GetTickCount();

}  // namespace qv::sys
