#include "stream/mux/Crc32.h"

#include <array>

namespace qv::stream {

namespace {

constexpr uint32_t kPolynomial = 0x04C11DB7;

/// The register's change for each value of its top byte: eight steps of the bitwise division at once.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t reg = byte << 24;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 0x80000000u) ? (reg << 1) ^ kPolynomial : reg << 1;
    table[byte] = reg;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

uint32_t Crc32(std::span<const uint8_t> data) {
  uint32_t reg = 0xFFFFFFFF;
  for (uint8_t byte : data) reg = (reg << 8) ^ kTable[(reg >> 24) ^ byte];
  return reg;
}

}  // namespace qv::stream
