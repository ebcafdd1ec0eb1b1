#pragma once
// The 5-byte time-stamp field of a PES header (PTS or DTS), written by every elementary-stream packer of the
// program-stream, DVD and transport-stream multiplexers.

#include <cstdint>

namespace qv::stream {

/// The 4-bit prefix in front of a time stamp says which field it is.
constexpr uint8_t kPTSOnlyPrefix = 0x2;       // '0010': the PTS of a header without a DTS
constexpr uint8_t kPTSBeforeDTSPrefix = 0x3;  // '0011': the PTS of a header that carries a DTS after it
constexpr uint8_t kDTSPrefix = 0x1;           // '0001': that DTS

/// Writes `out[0..4]`: the prefix, bits 32-30 of the value and a marker bit; bits 29-15 and a marker bit; bits
/// 14-0 and a marker bit. The value is taken modulo 2^33, the range of the 90 kHz clock, so a 64-bit clock that
/// has run past it wraps as the field does.
inline void PutTimeStamp(uint8_t* out, uint8_t prefix, uint64_t value) {
  const uint64_t v = value & ((uint64_t{1} << 33) - 1);
  out[0] = static_cast<uint8_t>((prefix << 4) | (((v >> 30) & 0x07) << 1) | 0x01);
  out[1] = static_cast<uint8_t>(v >> 22);
  out[2] = static_cast<uint8_t>((((v >> 15) & 0x7F) << 1) | 0x01);
  out[3] = static_cast<uint8_t>(v >> 7);
  out[4] = static_cast<uint8_t>(((v & 0x7F) << 1) | 0x01);
}

}  // namespace qv::stream
