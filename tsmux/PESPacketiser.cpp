#include "tsmux/PESPacketiser.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "stream/log/LogError.h"
#include "tsmux/TsStatus.h"

namespace qv::tsmux {

namespace {
constexpr uint8_t kSyncByte = 0x47;
constexpr uint8_t kUnitStart = 0x40;
constexpr uint8_t kRandomAccessAndPCR = 0x50;
constexpr uint32_t kFirstAdaptation = 8;  // length, flags, six PCR bytes
constexpr uint32_t kTailPayload = 182;    // the most a non-final packet with a 2-byte adaptation field carries
}  // namespace

int32_t PESPacketiser::Fail(int32_t code, const char* text) { return qv::stream::LogError(code, text); }

int32_t PESPacketiser::Open(CPluralArea* area) {
  uint32_t pieces = 0;
  if (area->Register(&pieces) != 0) return Fail(m_codes.readSizeRegister, "Illegal Read Size! \n");
  uint32_t total = 0;
  for (uint32_t i = 0; i < pieces; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (area->Index(i, &data, &size) != 0) return Fail(m_codes.readSizeRegister, "Illegal Read Size! \n");
    total += size;
  }
  m_pArea.reset(area);
  m_udwPieces = pieces;
  m_udwTotal = total;
  m_udwConsumed = 0;
  m_udwPiece = 0;
  m_udwOffset = 0;
  m_isFirst = 1;
  return 0;
}

void PESPacketiser::Close() {
  m_pArea.reset();
  m_udwPieces = 0;
  m_udwTotal = 0;
  m_udwConsumed = 0;
  m_udwPiece = 0;
  m_udwOffset = 0;
  m_isFirst = 1;
}

int32_t PESPacketiser::HeaderSize(uint32_t* size) const {
  *size = 0;
  if (!m_pArea) return qv::stream::LogError(m_codes.notSet, "Not Set Data yet! \n");
  uint8_t* data = nullptr;
  if (m_udwPieces == 0) return 0;
  return m_pArea->Index(0, &data, size);
}

int32_t PESPacketiser::MakeTSHeader(uint8_t* buffer, uint32_t size, uint32_t unitStart, uint32_t afc) {
  std::memset(buffer, 0, size);
  // Checked before the counter moves, so a refused header leaves the stream's counter as it was.
  if (afc < kAfcPayloadOnly || afc > kAfcBoth)
    return Fail(m_codes.adaptationControl, "Illegal 'adaptation_field_control'! \n");
  if (afc != kAfcAdaptationOnly) m_ubCC = static_cast<uint8_t>((m_ubCC + 1) & 0x0F);
  buffer[0] = kSyncByte;
  if (unitStart) buffer[1] |= kUnitStart;
  buffer[3] = static_cast<uint8_t>((afc << 4) + m_ubCC);
  return 0;
}

void PESPacketiser::MakeAdaptationField(uint8_t* buffer, uint32_t size, uint32_t first) {
  std::memset(buffer, 0, size);
  buffer[0] = static_cast<uint8_t>(size - 1);
  if (first) buffer[1] = kRandomAccessAndPCR;
  if (size > 2) std::memset(buffer + 2, 0xFF, size - 2);
}

int32_t PESPacketiser::Plan(uint8_t* header, PacketInfo* info) {
  *info = PacketInfo{};
  const uint32_t reserved = m_isFirst ? kFirstAdaptation : 0;
  const uint32_t room = kTsPayloadRoom - reserved;
  if (m_udwConsumed > m_udwTotal) return Fail(m_codes.readSizeTotal, "Illegal Read Size! \n");
  uint32_t payload = std::min(room, m_udwTotal - m_udwConsumed);
  const bool ends = m_udwConsumed + payload == m_udwTotal;
  int32_t st = 0;
  if (!ends) {
    if (st = MakeTSHeader(header, 4, m_isFirst, m_isFirst ? kAfcBoth : kAfcPayloadOnly); st != 0) return st;
    info->headerSize = 4;
    if (m_isFirst) {
      MakeAdaptationField(header + 4, kFirstAdaptation, 1);
      info->headerSize += kFirstAdaptation;
    }
  } else if (reserved == 0 && payload > kTailPayload) {
    // 183 or 184 bytes would leave no room for a stuffing adaptation field of at least 2 bytes: send 182 and
    // leave the rest for one more packet.
    payload = kTailPayload;
    if (st = MakeTSHeader(header, 4, 0, kAfcBoth); st != 0) return st;
    MakeAdaptationField(header + 4, 2, 0);
    info->headerSize = 6;
  } else {
    const uint32_t adaptation = kTsPayloadRoom - payload;
    if (st = MakeTSHeader(header, 4, m_isFirst, payload == 0 ? kAfcAdaptationOnly : kAfcBoth); st != 0) return st;
    MakeAdaptationField(header + 4, adaptation, m_isFirst);
    info->headerSize = 4 + adaptation;
    info->isLast = 1;
  }
  m_isFirst = 0;
  info->payloadSize = payload;
  info->pcr = PCRSlot(header, info->headerSize);
  return 0;
}

template <typename Take>
int32_t PESPacketiser::Consume(uint32_t bytes, Take take) {
  while (bytes > 0) {
    if (m_udwPiece >= m_udwPieces) return Fail(m_codes.readSizePiece, "Illegal Read Size! \n");
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (m_pArea->Index(m_udwPiece, &data, &size) != 0) return Fail(m_codes.readSizeRegister, "Illegal Read Size! \n");
    if (m_udwOffset > size) return Fail(m_codes.readPoint, "Illegal Read Point! \n");
    const uint32_t n = std::min(size - m_udwOffset, bytes);
    if (n > 0) {
      if (int32_t st = take(data + m_udwOffset, n); st != 0) return st;
    }
    m_udwOffset += n;
    m_udwConsumed += n;
    bytes -= n;
    if (m_udwOffset == size) {
      ++m_udwPiece;
      m_udwOffset = 0;
    }
  }
  return 0;
}

int32_t PESPacketiser::Read(CTS_PacketArea** packet, uint32_t frameSize) {
  *packet = nullptr;
  if (!m_pArea) return Fail(m_codes.notSet, "Not Set Data yet! \n");
  const uint32_t framesBefore = frameSize ? m_udwConsumed / frameSize : 0;
  std::unique_ptr<CPartArea> part(new (std::nothrow) CPartArea);
  // Only non-empty pieces go in, so a packet never holds more pieces than payload bytes.
  if (!part || part->Open(std::min(m_udwPieces, kTsPayloadRoom)) != 0) return m_codes.partAlloc;

  uint8_t header[kTsPacketSize];
  PacketInfo info;
  if (int32_t st = Plan(header, &info); st != 0) return st;
  if (int32_t st = Consume(info.payloadSize, [&](uint8_t* data, uint32_t n) { return part->Add(data, n); });
      st != 0)
    return st;
  const uint32_t frames = frameSize ? m_udwConsumed / frameSize - framesBefore : 0;
  std::unique_ptr<CTS_PacketArea> made(new (std::nothrow) CTS_PacketArea);
  if (!made) return m_codes.packetAlloc;
  if (made->Open(header, info.headerSize, std::move(part), m_pArea, frames, info.isLast, info.payloadSize) != 0)
    return m_codes.packetOpen;
  *packet = made.release();
  return 0;
}

int32_t PESPacketiser::ReadInto(uint8_t* out, uint32_t frameSize, PacketInfo* info) {
  *info = PacketInfo{};
  if (!m_pArea) return Fail(m_codes.notSet, "Not Set Data yet! \n");
  const uint32_t framesBefore = frameSize ? m_udwConsumed / frameSize : 0;
  if (int32_t st = Plan(out, info); st != 0) return st;
  uint8_t* to = out + info->headerSize;
  if (int32_t st = Consume(info->payloadSize,
                           [&](const uint8_t* data, uint32_t n) {
                             std::memcpy(to, data, n);
                             to += n;
                             return 0;
                           });
      st != 0)
    return st;
  info->frames = frameSize ? m_udwConsumed / frameSize - framesBefore : 0;
  return 0;
}

}  // namespace qv::tsmux
