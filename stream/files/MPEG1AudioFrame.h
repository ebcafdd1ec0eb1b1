#pragma once
// The size of an MPEG-1 Layer II audio frame (ISO/IEC 11172-3) from its header, for the readers that find frames
// by their sync word.

#include <cstdint>

namespace qv::stream {

/// Bytes of the frame whose 4-byte header (plain order, sync word first) is at `header`: 144 x bit rate /
/// sampling rate, plus the padding slot when its bit is set. 0 when the header gives no size (the free format,
/// a forbidden bit-rate index, a reserved sampling frequency).
uint32_t MPEG1AudioFrameBytes(const uint8_t* header);

}  // namespace qv::stream
