#pragma once
// The byte-swap step that file reads and writes apply to their data.

#include <cstdint>

enum RingBufferStatus : int32_t {
  kErrRingBufferAlignment = -12495,
};

/// Bit 0 of an attribute asks for the two bytes of every 16-bit word to be exchanged.
class CRingBuffer {
 public:
  /// With attribute bit 0 clear: nothing. Otherwise swaps the bytes of every word of `data` in place; an odd
  /// size is refused (logged) with kErrRingBufferAlignment and leaves the data as it was.
  [[nodiscard]] static int32_t AllocArea(uint8_t* data, uint32_t size, uint8_t attribute);
};
