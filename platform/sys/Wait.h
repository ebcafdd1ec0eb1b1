#pragma once
// Results of the wait functions, with the values of Windows' wait functions, and the infinite time-out.

#include <cstdint>

namespace qv::sys {

constexpr uint32_t kInfinite = 0xFFFFFFFF;

constexpr uint32_t kWaitObject0 = 0x00000000;      // + index of the signalled object
constexpr uint32_t kWaitAbandoned0 = 0x00000080;   // + index: a mutex whose holder died was gained
constexpr uint32_t kWaitIoCompletion = 0x000000C0; // an alertable wait ran completion routines
constexpr uint32_t kWaitTimeout = 0x00000102;
constexpr uint32_t kWaitFailed = 0xFFFFFFFF;

}  // namespace qv::sys
