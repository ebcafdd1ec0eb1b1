#pragma once
// The CRC_32 of MPEG-2 systems sections: the program stream map of the program-stream multiplexer and the PAT and
// PMT of the transport-stream multiplexer carry it.

#include <cstdint>
#include <span>

namespace qv::stream {

/// CRC-32/MPEG-2 of `data`: polynomial 0x04C11DB7, register preset to all ones, most significant bit first, no
/// final inversion. Over a section followed by its own CRC the result is 0, which is how a decoder checks it.
[[nodiscard]] uint32_t Crc32(std::span<const uint8_t> data);

}  // namespace qv::stream
