#include "stream/mux/PackBatch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "stream/CAVStream.h"
#include "stream/areas/CAllocArea.h"
#include "stream/log/LogError.h"

namespace qv::stream {

int32_t WriteCopy(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode, const char* failText) {
  std::unique_ptr<CAllocArea> area(new (std::nothrow) CAllocArea);
  if (!area || area->Open(size) < 0) return LogError(allocCode, failText);
  uint8_t* dst = nullptr;
  uint32_t room = 0;
  int32_t status = area->Index(0, &dst, &room);
  if (status < 0) return LogError(status, failText);
  std::memcpy(dst, data, size);
  status = stream->Write(area.get(), 0);
  if (status < 0) return LogError(status, failText);
  area.release();  // the stream or the queue owns it now
  return 0;
}

PackBatch::PackBatch() = default;
PackBatch::~PackBatch() = default;

void PackBatch::Drop() {
  m_pArea.reset();
  m_pData = nullptr;
  m_udwUsed = 0;
}

int32_t PackBatch::Append(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode,
                          const char* failText) {
  if (!IsOn()) return WriteCopy(stream, data, size, allocCode, failText);
  while (size > 0) {
    if (!m_pArea) {
      m_pArea.reset(new (std::nothrow) CAllocArea);
      uint32_t room = 0;
      if (!m_pArea || m_pArea->Open(m_udwCapacity) < 0 || m_pArea->Index(0, &m_pData, &room) < 0) {
        Drop();
        return LogError(allocCode, failText);
      }
      m_udwUsed = 0;
    }
    const uint32_t n = std::min(size, m_udwCapacity - m_udwUsed);
    std::memcpy(m_pData + m_udwUsed, data, n);
    m_udwUsed += n;
    data += n;
    size -= n;
    if (m_udwUsed == m_udwCapacity) {
      if (int32_t status = Flush(stream); status < 0) return LogError(status, failText);
    }
  }
  return 0;
}

int32_t PackBatch::AppendArea(CAVStream* stream, CPluralArea* area, int32_t allocCode, const char* failText) {
  std::unique_ptr<CPluralArea> owned(area);
  uint32_t count = 0;
  int32_t status = area->Register(&count);
  for (uint32_t i = 0; status == 0 && i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    status = area->Index(i, &data, &size);
    if (status == 0 && size) {
      if (int32_t appended = Append(stream, data, size, allocCode, failText); appended < 0) return appended;
    }
  }
  return status < 0 ? LogError(status, failText) : 0;
}

int32_t PackBatch::Flush(CAVStream* stream) {
  if (!m_pArea) return 0;
  std::unique_ptr<CAllocArea> area = std::move(m_pArea);
  const uint32_t used = m_udwUsed;
  Drop();
  if (used == 0) return 0;
  if (int32_t status = area->SetSize(used); status < 0) return status;
  if (int32_t status = stream->Write(area.get(), 0); status < 0) return status;
  area.release();  // the stream or the queue owns it now
  return 0;
}

}  // namespace qv::stream
