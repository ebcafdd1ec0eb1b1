#pragma once
// Byte-level reads that the audio file readers share, below their own framed or bounded Read.

#include <cstdint>

class CNFileStream;

namespace qv::stream {

/// Exactly n bytes from the current position into dst, fewer only at the end of the file (with *end set);
/// kErrFileStreamLackOfData, logged, when fewer come without the end. Goes through CNFileStream::Read itself, not
/// the reader's own Read, so no framing or data-chunk bound applies.
[[nodiscard]] int32_t ReadPlain(CNFileStream& stream, uint8_t* dst, uint32_t n, uint32_t* got, uint32_t* end);

/// Swaps the two bytes of each whole 16-bit word of the first n bytes.
void SwapWords(uint8_t* data, uint32_t n);

/// The stream's position; *status receives Tell's status.
uint64_t Position(CNFileStream& stream, int32_t* status);

}  // namespace qv::stream
