#include "stream/areas/CMultiPluralArea.h"

#include <new>

#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {
constexpr uint32_t kInitialCapacity = 2;
}

// The Register and Index messages carry the name this class had when it served only the video FIFO.

int32_t CMultiPluralArea::Open() {
  if (m_pTable) return LogError(kErrMultiAreaAlreadyOpen, "Already Opened! (CMultiPluralArea::Open)\n");
  m_pTable = m_Inline;
  m_udwCapacity = kInitialCapacity;
  m_udwAreas = 0;
  m_udwTotal = 0;
  return 0;
}

void CMultiPluralArea::Close() {
  for (uint32_t i = 0; i < m_udwAreas; ++i) delete m_pTable[i].area;
  m_pTable = nullptr;
  m_pGrown.reset();
  m_udwTotal = 0;
  m_udwAreas = 0;
  m_udwCapacity = 0;
}

int32_t CMultiPluralArea::Add(CPluralArea* area) {
  if (!m_pTable) return LogError(kErrMultiAreaAddNotOpen, "is not Opened! (CMultiPluralArea::Add)\n");
  uint32_t count = 0;
  if (int32_t s = area->Register(&count); s != 0) {
    g_LogObject.PrintError("# Error: %d : ", s);
    g_LogObject.PrintError("Cannot Get Number of Data! (CMultiPluralArea::Add)\n");
    return s;
  }
  if (m_udwAreas == m_udwCapacity) {
    const uint32_t capacity = m_udwCapacity * 2;
    if (capacity > kInlineAreas) {
      std::unique_ptr<SubArea[]> grown(new (std::nothrow) SubArea[capacity]);
      if (!grown) return LogError(kErrMultiAreaAddAlloc, "Cannot Allocate SVideoFIFO! (CMultiPluralArea::Add)\n");
      for (uint32_t i = 0; i < m_udwAreas; ++i) grown[i] = m_pTable[i];
      m_pGrown = std::move(grown);
      m_pTable = m_pGrown.get();
    }
    m_udwCapacity = capacity;
  }
  m_pTable[m_udwAreas++] = {area, count};
  m_udwTotal += count;
  return 0;
}

int32_t CMultiPluralArea::Register(uint32_t* count) {
  *count = 0;
  if (!m_pTable) return LogError(kErrMultiAreaRegisterNotOpen, "Not Initialized! (CVideoDataFIFO::Register)\n");
  *count = m_udwTotal;
  return 0;
}

int32_t CMultiPluralArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!m_pTable) return LogError(kErrMultiAreaIndexNotOpen, "Not Initialized! (CVideoDataFIFO::Index)\n");
  if (i > m_udwTotal) return LogError(kErrMultiAreaIndexSize, "Size Error! (CVideoDataFIFO::Index)\n");
  for (uint32_t a = 0; a < m_udwAreas; ++a) {
    if (i < m_pTable[a].count) return m_pTable[a].area->Index(i, data, size);
    i -= m_pTable[a].count;
  }
  return LogError(kErrMultiAreaIndexNotFound, "Not Found! (CVideoDataFIFO::Index)\n");
}
