#pragma once
// Byte-level reads that the audio file readers share, below their own framed or bounded Read.

#include <cstdint>

class CNFileStream;

namespace qv::stream {

/// Swaps the two bytes of each whole 16-bit word of the first n bytes.
void SwapWords(uint8_t* data, uint32_t n);

/// The stream's position; *status receives Tell's status.
uint64_t Position(CNFileStream& stream, int32_t* status);

}  // namespace qv::stream
