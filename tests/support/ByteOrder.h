#pragma once
// Little-endian words in byte strings: the WAV and RIFF headers the tests build and read.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qv::test {

inline uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
  return uint32_t{b[at]} | uint32_t{b[at + 1]} << 8 | uint32_t{b[at + 2]} << 16 | uint32_t{b[at + 3]} << 24;
}

inline void PutLe32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (size_t i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void AppendLe16(std::vector<uint8_t>& b, uint16_t v) {
  b.push_back(static_cast<uint8_t>(v));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

inline void AppendLe32(std::vector<uint8_t>& b, uint32_t v) {
  AppendLe16(b, static_cast<uint16_t>(v));
  AppendLe16(b, static_cast<uint16_t>(v >> 16));
}

}  // namespace qv::test
