#pragma once

#include <cstdint>
#include <span>

namespace qv::board {

/// The reflected CRC-32 of IEEE 802.3 (polynomial 0xEDB88320, preset and final inversion all ones) that the
/// board's firmware formats carry: the FPGA configuration's trailer and our DSP programs' identity blocks. A
/// reflected CRC suits data that arrives least significant bit first. "123456789" gives 0xCBF43926.
class Crc32 {
 public:
  /// Adds `bytes` to the sum so far: Update(a) then Update(b) equals Update(a followed by b).
  void Update(std::span<const uint8_t> bytes);
  /// The CRC of everything added so far.
  uint32_t Value() const { return ~m_register; }

  /// The CRC of `bytes` alone.
  [[nodiscard]] static uint32_t Of(std::span<const uint8_t> bytes);

 private:
  uint32_t m_register = 0xFFFFFFFF;
};

}  // namespace qv::board
