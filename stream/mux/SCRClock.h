#pragma once
// The system clock reference of the program-stream and VOB multiplexers, stepped pack by pack in exact 27 MHz
// units, and the 14-byte pack header that carries it.

#include <cstdint>

namespace qv::stream {

/// The SCR: base in 90 kHz ticks, extension in 27 MHz ticks (0..299) and a fraction of an extension tick over
/// `fractionBase` (the byte rate), stepped by one pack time.
struct SCRClock {
  uint32_t udwCurrentSCR = 0;
  uint32_t extension = 0;
  uint32_t fraction = 0;
  uint32_t fractionBase = 0;
  uint32_t udwDeltaSCR = 0;
  uint32_t extensionStep = 0;
  uint32_t fractionStep = 0;
  uint32_t previous = 0;  // the base before the last step

  /// One pack time later; the base before the step is kept in `previous`.
  void Advance();
};

constexpr uint32_t kPackHeaderSize = 14;

/// The MPEG-2 pack header for the clock's SCR (bit 32 always 0) and a program_mux_rate in units of 50 bytes/s.
void MakePackHeader(const SCRClock& scr, uint32_t programMuxRate, uint8_t out[kPackHeaderSize]);

}  // namespace qv::stream
