#include "stream/areas/CAdjustPluralArea.h"

#include <cstring>
#include <new>

#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

CAdjustPluralArea::CAdjustPluralArea(CPluralArea* source, int32_t* status) {
  *status = 0;
  if (!source) {
    *status = LogError(kErrAdjustAreaNoSource, "Can not Open Area! (CAdjustPluralArea)\n");
    return;
  }
  uint32_t count = 0;
  if (int32_t s = source->Register(&count); s != 0) {
    *status = s;
    return;
  }
  m_pTable.reset(new (std::nothrow) Piece[count + 1]);
  if (!m_pTable) {
    *status = LogError(kErrAdjustAreaAllocTable, "Cannot Allcate SVideoFIFO! (CAdjustPluralArea)\n");
    return;
  }
  m_pSource = source;
  m_udwSourceCount = count;
  if (int32_t s = Reload(); s != 0) {
    // The caller still deletes the source after a failed construction.
    m_pSource = nullptr;
    m_pTable.reset();
    *status = s;
  }
}

CAdjustPluralArea::~CAdjustPluralArea() {
  m_pPadding.reset();
  delete m_pSource;
}

int32_t CAdjustPluralArea::Reload() {
  uint32_t total = 0;
  for (uint32_t i = 0; i < m_udwSourceCount; ++i) {
    Piece& p = m_pTable[i];
    if (int32_t s = m_pSource->Index(i, &p.data, &p.size); s != 0) return s;
    total += p.size;
  }
  m_udwCount = m_udwSourceCount;
  m_udwTotal = total;
  return 0;
}

int32_t CAdjustPluralArea::Adjust(int32_t delta) {
  if (!m_pSource) return LogError(kErrAdjustAreaAdjustNotInit, "Not Initialized! (CAdjustPluralArea::Adjust)\n");
  if (m_isAdjusted) return LogError(kErrAdjustAreaAlreadyAdjusted, "Already Adjusted! (CAdjustPluralArea::Adjust)\n");
  const uint32_t origin = m_udwTotal;
  int32_t status = delta < 0 ? Trim(0u - static_cast<uint32_t>(delta)) : Pad(static_cast<uint32_t>(delta));
  if (status != 0) return status;
  g_LogObject.PrintTrace(" Origin Area Size = %d\n", origin);
  m_udwTotal += static_cast<uint32_t>(delta);
  g_LogObject.PrintTrace(" Alignment Area Size = %d\n", m_udwTotal);
  m_isAdjusted = true;
  return 0;
}

int32_t CAdjustPluralArea::Trim(uint32_t n) {
  if (n > m_udwTotal) return LogError(kErrAdjustAreaTrimSize, "Size Error! (CAdjustPluralArea::Adjust)\n");
  // Walk back from the last piece with the source's sizes; the piece where the cut ends keeps what is left of
  // it (possibly nothing) and becomes the last one. The table changes only once the walk has succeeded.
  int64_t left = n;
  for (uint32_t i = m_udwCount; i-- > 0;) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = m_pSource->Index(i, &data, &size); s != 0) return s;
    if (left - size <= 0) {
      m_pTable[i] = {data, static_cast<uint32_t>(size - left)};
      m_udwCount = i + 1;
      return 0;
    }
    left -= size;
  }
  return LogError(kErrAdjustAreaTrimDelete, "Delete Error! (CAdjustPluralArea::Adjust)\n");
}

int32_t CAdjustPluralArea::Pad(uint32_t n) {
  if (m_pPadding) return LogError(kErrAdjustAreaAlreadyPadded, "Already Adjusted! (CAdjustPluralArea::Adjust)\n");
  std::unique_ptr<CAllocArea> padding(new (std::nothrow) CAllocArea);
  if (!padding) return LogError(kErrAdjustAreaAllocPadding, "Cannot Allcate SVideoFIFO! (CAdjustPluralArea)\n");
  if (int32_t s = padding->Open(n); s != 0) return s;
  uint32_t count = 0;
  Piece piece{};
  if (padding->Register(&count) != 0 || count == 0 || padding->Index(0, &piece.data, &piece.size) != 0)
    return LogError(kErrAdjustAreaNoPaddingPiece, "Not Exist Area-Data! (CAdjustPluralArea)\n");
  std::memset(piece.data, 0, piece.size);
  m_pTable[m_udwSourceCount] = piece;
  m_udwCount = m_udwSourceCount + 1;
  m_pPadding = std::move(padding);
  return 0;
}

int32_t CAdjustPluralArea::CancelAdjust() {
  if (!m_pSource)
    return LogError(kErrAdjustAreaCancelNotInit, "Not Initialized! (CAdjustPluralArea::CancelAdjust)\n");
  m_pPadding.reset();
  if (int32_t s = Reload(); s != 0) return s;
  m_isAdjusted = false;
  return 0;
}

int32_t CAdjustPluralArea::Register(uint32_t* count) {
  *count = 0;
  if (!m_pSource) return LogError(kErrAdjustAreaRegisterNotInit, "Not Initialized! (CAdjustPluralArea::Register)\n");
  *count = m_udwCount;
  return 0;
}

int32_t CAdjustPluralArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!m_pSource) return LogError(kErrAdjustAreaIndexNotInit, "Not Initialized! (CAdjustPluralArea::Index)\n");
  if (i >= m_udwCount) return LogError(kErrAdjustAreaIndexRange, "Size Error! (CAdjustPluralArea::Index)\n");
  *data = m_pTable[i].data;
  *size = m_pTable[i].size;
  return 0;
}
