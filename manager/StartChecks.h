#pragma once
// What an encode's settings tell before its first picture: outputs that the multiplexers could not carry. A job
// refused here starts no thread and writes no file.

#include <cstdint>

struct SqvEncParam;

namespace qv::manager {

enum StartCheckStatus : int32_t {
  kErrStartIllegalOutFormat = -31610,  // "Illegal OutFormat": LPCM in a program stream
  kErrStartPSRateTooLow = -31144,      // the program stream's system rate is below its streams'
  kErrStartVOBRatesTooHigh = -31868,   // the VOB's mux rate cannot carry its streams: its buffer would underflow
};

/// 0, or the status of the first output of `outFormat` that `enc` makes impossible: LPCM in a program stream
/// (which has no form for it); a program stream whose system rate is below its video and audio rates; a VOB
/// whose audio is not sampled at 48 kHz (LPCM: or not of 16 bits), with the status its audio packer gives; a VOB
/// whose video and audio rates need more than its mux rate carries. A video rate left to the board (0) is not
/// checked against the rates.
[[nodiscard]] int32_t CheckOutputsAtStart(uint16_t outFormat, const SqvEncParam& enc);

}  // namespace qv::manager
