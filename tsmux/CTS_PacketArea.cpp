#include "tsmux/CTS_PacketArea.h"

#include <cstring>
#include <new>

#include "stream/log/LogError.h"
#include "tsmux/TsStatus.h"

using qv::stream::LogError;

namespace {
constexpr uint32_t kMinHeaderWithPCR = 12;  // 4-byte header, length, flags, six PCR bytes
}  // namespace

int32_t CTS_PacketArea::Open(const uint8_t* header, uint32_t headerSize, std::unique_ptr<CPartArea> part,
                             std::shared_ptr<CPluralArea> pes, uint32_t frameCount, uint32_t isLast,
                             uint32_t payloadSize) {
  m_pPart = std::move(part);
  if (headerSize > kTsPacketSize)
    return LogError(kErrTsPacketAlloc, "Error! Cannot Memory Allocate! (CPESArea::Open)");
  std::memcpy(m_pHeader, header, headerSize);
  m_udwHeaderSize = headerSize;
  m_pPES = std::move(pes);
  m_udwFrameCount = frameCount;
  m_isLast = isLast;
  m_udwPayloadSize = payloadSize;
  m_hasPCR = headerSize >= kMinHeaderWithPCR ? 1 : 0;
  m_pPCR = qv::tsmux::PCRSlot(m_pHeader, headerSize);
  return 0;
}

int32_t CTS_PacketArea::Register(uint32_t* count) {
  *count = 0;
  if (!m_pPart || !m_pPart->IsOpen())
    return LogError(kErrTsPacketRegister, "Error! Cannot Get Number of Area! (CPESArea::Register)");
  *count = m_pPart->Count() + 1;
  return 0;
}

int32_t CTS_PacketArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!m_pPart || !m_pPart->IsOpen())
    return LogError(kErrTsPacketIndexCount, "Error! Cannot Get Number of Area! (CPESArea::Open)");
  const uint32_t parts = m_pPart->Count();
  if (i == 0) {
    *data = m_pHeader;
    *size = m_udwHeaderSize;
    return 0;
  }
  if (i > parts) return LogError(kErrTsPacketIndex, "Error! Don't Exist Index! (CTS_PacketArea::Index)");
  return m_pPart->Index(i - 1, data, size);
}

int32_t CTS_PacketArea::SetPCR(uint32_t baseHigh, uint32_t baseLow, uint32_t extension) {
  if (!m_hasPCR || !m_pPCR)
    return LogError(kErrTsPacketNoPCR, "Error! Don't Exist Adaptation-Field! (CTS_PacketArea::SetPCR)");
  qv::tsmux::PutPCR(m_pPCR, (uint64_t{baseHigh} << 32) | baseLow, extension);
  return 0;
}

int32_t CTS_PacketArea::SetPID(uint32_t pid) {
  // Only packets cut by a packetiser are handed out, and every one of them has its 4-byte header.
  if (m_udwHeaderSize < 4) return kErrTsPacketIndexCount;
  qv::tsmux::SetPacketPID(m_pHeader, pid);
  return 0;
}

int32_t CTS_PacketArea::GetPayloadSize(uint32_t* size) const {
  *size = m_udwPayloadSize;
  return 0;
}

int32_t CTS_PacketArea::HasPCR(uint32_t* has) const {
  *has = (m_hasPCR && m_pPCR) ? 1 : 0;
  return 0;
}

int32_t CTS_PacketArea::IsLastOfPES(uint32_t* isLast) const {
  *isLast = m_isLast;
  return 0;
}

int32_t CTS_PacketArea::GetFrameCount(uint32_t* count) const {
  *count = m_udwFrameCount;
  return 0;
}

int32_t CTS_PacketArea::GetCC(uint32_t* cc) const {
  *cc = m_udwHeaderSize >= 4 ? (m_pHeader[3] & 0x0Fu) : 0u;
  return 0;
}
