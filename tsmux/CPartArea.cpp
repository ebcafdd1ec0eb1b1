#include "tsmux/CPartArea.h"

#include <new>

#include "stream/log/LogError.h"
#include "tsmux/TsStatus.h"

using qv::stream::LogError;

int32_t CPartArea::Open(uint32_t capacity) {
  if (m_pTable) return LogError(kErrPartAreaAlreadyOpen, "Already Opened CPartArea! \n");
  // One slot even for an empty PES, so an open area is always told apart from a closed one.
  if (capacity <= kInlinePieces) {
    m_pTable = m_inline;
  } else {
    m_pHeap.reset(new (std::nothrow) Piece[capacity]);
    if (!m_pHeap) return LogError(kErrPartAreaAlloc, "Cannot Alloc CPartArea\n");
    m_pTable = m_pHeap.get();
  }
  m_udwCapacity = capacity;
  m_udwCount = 0;
  return 0;
}

void CPartArea::Close() {
  m_pTable = nullptr;
  m_pHeap.reset();
  m_udwCapacity = 0;
  m_udwCount = 0;
}

int32_t CPartArea::Add(uint8_t* data, uint32_t size) {
  if (m_udwCount >= m_udwCapacity) return LogError(kErrPartAreaOverflow, "Overflow CPartArea! \n");
  m_pTable[m_udwCount++] = Piece{data, size};
  return 0;
}

void CPartArea::RemoveLast() {
  if (m_udwCount > 0) --m_udwCount;
}

int32_t CPartArea::Register(uint32_t* count) {
  *count = 0;
  if (!m_pTable) return LogError(kErrPartAreaRegisterNotInit, "Not Initialized yet! CPartArea\n");
  *count = m_udwCount;
  return 0;
}

int32_t CPartArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!m_pTable) return LogError(kErrPartAreaIndexNotInit, "Not Initialized yet! CPartArea\n");
  if (i >= m_udwCount) return LogError(kErrPartAreaIndexRange, "Out of index range CPartArea\n");
  *data = m_pTable[i].data;
  *size = m_pTable[i].size;
  return 0;
}
