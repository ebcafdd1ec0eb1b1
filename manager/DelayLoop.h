#pragma once
// Busy-wait delays for the JTAG sequence of the FPGA configuration. A STAPL program's WAIT asks for microseconds,
// finer than any sleep: the host spins an empty count-down loop instead, calibrated against the millisecond tick.
// The calibration is process-wide; the configuration that uses it runs one at a time.

#include <cstdint>
#include <functional>

namespace qv::manager {

/// A millisecond tick (sys::GetTickCount in the product).
using TickSource = std::function<uint32_t()>;

/// Measures how many loop iterations pass in a millisecond of `tick` and keeps the result for DelayMicroseconds.
/// Ten passes: each waits for the tick to change, then runs blocks of 10,000 iterations until it changes again and
/// adds blocks x 10,000 / elapsed milliseconds; the result is the sum / 10. Takes about 20 ms of the real tick.
uint32_t CalibrateDelayLoop(const TickSource& tick);
/// The same on the system's tick.
uint32_t CalibrateDelayLoop();

/// The last calibrated count of iterations per millisecond (0 before the first calibration).
uint32_t DelayLoopsPerMs();

/// Iterations that make `microseconds`: ceil(loops per millisecond / 1000) per microsecond.
uint64_t DelayIterations(uint32_t microseconds);

/// Spins DelayIterations(microseconds) iterations of the empty loop.
void DelayMicroseconds(uint32_t microseconds);

}  // namespace qv::manager
