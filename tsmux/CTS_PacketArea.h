#pragma once
// One 188-byte transport packet as an area: piece 0 is its own header (transport header and any adaptation
// field), the other pieces point into the PES it was cut from, so no payload byte is copied.

#include <cstdint>
#include <memory>

#include "stream/areas/CPluralArea.h"
#include "tsmux/CPartArea.h"
#include "tsmux/TsStatus.h"

class CTS_PacketArea : public CPluralArea {
 public:
  CTS_PacketArea() = default;
  ~CTS_PacketArea() override = default;

  /// Copies the header and takes over the payload pieces (always, also on failure). `pes` keeps the PES data
  /// alive while the packet lives; the PES's last packet is normally the last holder, so the data is freed once
  /// the file-output thread has written and deleted it. A header of 12 bytes or more has an adaptation field
  /// long enough for a PCR; it is a PCR slot when its flags byte carries PCR_flag.
  [[nodiscard]] int32_t Open(const uint8_t* header, uint32_t headerSize, std::unique_ptr<CPartArea> part,
                             std::shared_ptr<CPluralArea> pes, uint32_t frameCount, uint32_t isLast,
                             uint32_t payloadSize);

  /// The payload pieces plus the header.
  [[nodiscard]] int32_t Register(uint32_t* count) override;
  /// 0 the header, 1..n the payload pieces.
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;

  /// Writes the 33-bit base (high word first) and the 9-bit extension into the PCR slot.
  [[nodiscard]] int32_t SetPCR(uint32_t baseHigh, uint32_t baseLow, uint32_t extension);
  /// Sets the 13-bit PID in bytes 1 and 2, keeping the unit-start bit.
  [[nodiscard]] int32_t SetPID(uint32_t pid);

  [[nodiscard]] int32_t GetPayloadSize(uint32_t* size) const;
  [[nodiscard]] int32_t HasPCR(uint32_t* has) const;
  [[nodiscard]] int32_t IsLastOfPES(uint32_t* isLast) const;
  /// Audio frames whose last byte lies in this packet.
  [[nodiscard]] int32_t GetFrameCount(uint32_t* count) const;
  [[nodiscard]] int32_t GetCC(uint32_t* cc) const;

 private:
  std::unique_ptr<CPartArea> m_pPart;
  uint8_t m_pHeader[kTsPacketSize];  // in the object: one allocation less for each of the many packets
  uint32_t m_udwHeaderSize = 0;
  uint32_t m_udwPayloadSize = 0;
  std::shared_ptr<CPluralArea> m_pPES;
  uint32_t m_isLast = 0;
  uint32_t m_udwFrameCount = 0;
  uint32_t m_hasPCR = 0;
  uint8_t* m_pPCR = nullptr;  // six bytes inside the header copy
};

namespace qv::tsmux {

/// The six PCR bytes of a packet whose header (`headerSize` bytes) has an adaptation field with PCR_flag; else
/// null. A header of 12 bytes or more has room for them.
inline uint8_t* PCRSlot(uint8_t* packet, uint32_t headerSize) {
  return headerSize >= 12 && (packet[5] & 0x10) ? packet + 6 : nullptr;
}

/// Sets the 13-bit PID in bytes 1 and 2 of a transport header, keeping the unit-start bit.
inline void SetPacketPID(uint8_t* packet, uint32_t pid) {
  packet[1] = static_cast<uint8_t>((packet[1] & 0xE0) + ((pid >> 8) & 0x1F));
  packet[2] = static_cast<uint8_t>(pid & 0xFF);
}

/// The six program_clock_reference bytes of ISO/IEC 13818-1: 33-bit base, six reserved 1 bits, 9-bit extension.
inline void PutPCR(uint8_t* out, uint64_t base, uint32_t extension) {
  out[0] = static_cast<uint8_t>(base >> 25);
  out[1] = static_cast<uint8_t>(base >> 17);
  out[2] = static_cast<uint8_t>(base >> 9);
  out[3] = static_cast<uint8_t>(base >> 1);
  out[4] = static_cast<uint8_t>(((base & 1) << 7) | 0x7E | ((extension >> 8) & 1));
  out[5] = static_cast<uint8_t>(extension);
}

}  // namespace qv::tsmux
