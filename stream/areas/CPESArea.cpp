#include "stream/areas/CPESArea.h"

#include <cassert>
#include <cstring>
#include <new>

#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

// A padding-stream packet of exactly `size` bytes (size >= 6): start code 00 00 01 BE, the 16-bit big-endian
// length of what follows, then 0xFF fill.
void BuildPaddingPacket(uint8_t* out, uint32_t size) {
  const uint32_t length = size - 6;
  out[0] = 0x00;
  out[1] = 0x00;
  out[2] = 0x01;
  out[3] = 0xBE;
  out[4] = static_cast<uint8_t>(length >> 8);
  out[5] = static_cast<uint8_t>(length);
  std::memset(out + 6, 0xFF, length);
}

}  // namespace

int32_t CPESArea::Open(const uint8_t* header, uint32_t headerSize, CPluralArea* payload, uint32_t paddingSize) {
  assert(!m_pBuffer && !m_pPayload && "CPESArea opened twice");
  Close();
  // A padding packet needs its 6-byte header; the writers never ask for less than 8. One whose length does not
  // fit the 16-bit field would be unreadable, so it is refused the same way.
  if ((paddingSize > 0 && paddingSize < kPESMinPadding) || paddingSize > kPESMaxPadding)
    return LogError(kErrPESAreaPaddingSize, "Error! Illegal Padding Size! (CPESArea::Open)");
  const uint64_t total = uint64_t{headerSize} + paddingSize;
  if (total > UINT32_MAX) return LogError(kErrPESAreaAlloc, "Error! Cannot Memory Allocate! (CPESArea::Open)");
  uint8_t* buffer = m_Inline;
  if (total > kInlineBytes) {
    m_pHeap.reset(new (std::nothrow) uint8_t[total]);
    if (!m_pHeap) return LogError(kErrPESAreaAlloc, "Error! Cannot Memory Allocate! (CPESArea::Open)");
    buffer = m_pHeap.get();
  }
  if (headerSize) std::memcpy(buffer, header, headerSize);
  if (paddingSize) BuildPaddingPacket(buffer + headerSize, paddingSize);
  m_pBuffer = buffer;
  m_udwHeaderSize = headerSize;
  m_pPadding = paddingSize ? m_pBuffer + headerSize : nullptr;
  m_udwPaddingSize = paddingSize;
  m_pPayload = payload;
  return 0;
}

void CPESArea::Close() {
  m_pBuffer = nullptr;
  m_pHeap.reset();
  m_pPadding = nullptr;
  m_udwHeaderSize = 0;
  m_udwPaddingSize = 0;
  m_udwPayloadCount = 0;
  delete m_pPayload;
  m_pPayload = nullptr;
}

int32_t CPESArea::Register(uint32_t* count) {
  *count = 0;
  uint32_t payload = 0;
  if (!m_pBuffer || !m_pPayload || m_pPayload->Register(&payload) != 0)
    return LogError(kErrPESAreaRegister, "Error! Cannot Get Number of Area! (CPESArea::Register)");
  m_udwPayloadCount = payload;
  *count = payload + 1 + (m_pPadding ? 1 : 0);
  return 0;
}

int32_t CPESArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  uint32_t payload = 0;
  if (!m_pBuffer || !m_pPayload || m_pPayload->Register(&payload) != 0)
    return LogError(kErrPESAreaIndexRegister, "Error! Cannot Get Number of Area! (CPESArea::Index)");
  m_udwPayloadCount = payload;
  if (i == 0) {
    *data = m_pBuffer;
    *size = m_udwHeaderSize;
    return 0;
  }
  if (i <= payload) return m_pPayload->Index(i - 1, data, size);
  if (i == payload + 1 && m_pPadding) {
    *data = m_pPadding;
    *size = m_udwPaddingSize;
    return 0;
  }
  return LogError(kErrPESAreaIndex, "Error! Do'nt Exist Index! (CPESArea::Index)");
}
