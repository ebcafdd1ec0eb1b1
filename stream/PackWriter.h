#pragma once
// What the program-stream and VOB multiplexers share: the system clock reference stepped pack by pack in exact
// 27 MHz units, the 14-byte pack header that carries it, and the copy of a small header into an area of its own
// for the output.

#include <cstdint>

class CAVStream;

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

/// Copies `size` bytes into a new area and writes it through `stream` (which takes it over). A failed
/// allocation gives `allocCode`; either failure is logged with `failText`.
[[nodiscard]] int32_t WriteCopy(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode,
                                const char* failText);

}  // namespace qv::stream
