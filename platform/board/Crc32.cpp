#include "platform/board/Crc32.h"

#include <array>

namespace qv::board {

namespace {

constexpr uint32_t kReflectedPolynomial = 0xEDB88320;

/// The register's change for each value of its low byte: eight steps of the bitwise division at once.
constexpr std::array<uint32_t, 256> MakeTable() {
  std::array<uint32_t, 256> table{};
  for (uint32_t byte = 0; byte < 256; ++byte) {
    uint32_t reg = byte;
    for (int bit = 0; bit < 8; ++bit) reg = (reg & 1) ? (reg >> 1) ^ kReflectedPolynomial : reg >> 1;
    table[byte] = reg;
  }
  return table;
}

constexpr std::array<uint32_t, 256> kTable = MakeTable();

}  // namespace

void Crc32::Update(std::span<const uint8_t> bytes) {
  for (uint8_t byte : bytes) m_register = (m_register >> 8) ^ kTable[(m_register ^ byte) & 0xFF];
}

uint32_t Crc32::Of(std::span<const uint8_t> bytes) {
  Crc32 crc;
  crc.Update(bytes);
  return crc.Value();
}

}  // namespace qv::board
