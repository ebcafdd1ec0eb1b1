/*
 * Cuts the blocks of a raw FIFO into audio reads of a requested size without copying. The position
 * is a block and an offset, where kFifoOffsetUsedUp means that the next block must be fetched
 * first. Read collects pieces until the size is reached, and either hands them out or puts the
 * position back for another try. Unread trims the last area handed out and sets the position to
 * the cut.
 */
#include "stream/fifo/CAudioRawFIFOStream.h"

#include <algorithm>
#include <new>

#include "stream/areas/CRawFIFOArea.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/log/LogError.h"

using qv::stream::DiscardUnfinishedRead;
using qv::stream::kFifoOffsetUsedUp;
using qv::stream::LogError;
using qv::stream::TracePtr;

int32_t CAudioRawFIFOStream::Open(CRawFIFO* fifo) {
  m_pFIFO = fifo;
  m_pLastArea = nullptr;
  return 0;
}

int32_t CAudioRawFIFOStream::Close() {
  m_pFIFO = nullptr;
  m_pBlock = nullptr;
  m_udwOffset = kFifoOffsetUsedUp;
  m_pLastArea = nullptr;
  return 0;
}

// Status 0 with no area is a normal result: the caller asks again, unless `*end` is set. For
// example, 4096 bytes from blocks of 1920 come as pieces of 1920, 1920 and 256, and the position
// stays at offset 256 of the third block.
int32_t CAudioRawFIFOStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  ZeroOutputs(area, read, end);
  if (!m_pFIFO) return LogError(kErrAudioFIFOReadNotInit, "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Read)\n");
  auto* ra = new (std::nothrow) CRawFIFOArea;
  if (!ra) return kErrAudioRawFIFOAreaAlloc;
  if (int32_t status = ra->Open(m_pFIFO); status != 0) {
    delete ra;
    return status;
  }

  // The position on entry, kept because the loop moves the members as it goes and a read that
  // falls short must start over from here.
  CRawBlock* retryBlock = m_pBlock;
  uint32_t retryOffset = m_udwOffset;
  uint32_t total = 0, e = 0;
  int32_t status = 0;
  // The signed test makes a size of 0, or one of 0x80000000 and above, read nothing; the call then
  // returns without an area and without moving through the blocks.
  const bool reads = static_cast<int32_t>(size) > 0;
  while (reads && status == 0 && total < size) {
    if (m_udwOffset == kFifoOffsetUsedUp) {
      CRawBlock* next = nullptr;
      if ((status = m_pFIFO->GetNextAudioBlock(m_pBlock, &next)) != 0) break;
      // No further block: either the audio is over, which lets a short read through, or the next
      // block has not come yet, which makes the read start over later.
      if (!next) {
        if (int32_t s = m_pFIFO->IsSendEnd(&e); s != 0)
          status = LogError(s, "FIFO End can not catch (CAudioRawFIFOStream::Read)\n");
        break;
      }
      m_pBlock = next;
      m_udwOffset = 0;
    }
    uint32_t blockSize = 0;
    uint8_t* buffer = nullptr;
    if (int32_t s = m_pBlock->GetArea(&blockSize, &buffer); s != 0) {
      status = LogError(s, "Failed to GetAudioArea! (CAudioRawFIFOStream::Read)\n");
      break;
    }
    g_LogObject.PrintTrace("Audio data Read %d %08x\n", blockSize, TracePtr(m_pBlock));
    if (!retryBlock) {
      // The stream had run dry: the raw FIFO forgets where it was, so the retry point is the block just found.
      retryBlock = m_pBlock;
      retryOffset = 0;
      g_LogObject.PrintTrace("Reset Audio data Read %d %08x\n", blockSize, TracePtr(m_pBlock));
    }
    // The smaller of what is left in the block and what is still wanted, so a piece never crosses
    // a block's end.
    const uint32_t n = std::min(blockSize - m_udwOffset, size - total);
    if (int32_t s = ra->Add(m_pBlock, buffer + m_udwOffset, n, 1); s != 0) {
      status = LogError(s, "Failed to Add! (CAudioRawFIFOStream::Read)\n");
      break;
    }
    m_udwOffset += n;
    total += n;
    if (m_udwOffset >= blockSize) {
      m_udwOffset = kFifoOffsetUsedUp;
    } else {
      e = 0;
    }
  }

  // A short read counts only when the FIFO has ended; an end with no bytes gathered gives no area,
  // just the end flag.
  if (status == 0 && total != 0 && (total == size || e)) {
    g_LogObject.PrintTrace("Perfect Audio data Read %d \n", total);
    *area = ra;
    *read = total;
    *end = e;
    m_pLastArea = ra;
  } else {
    // Also reached after an error inside the loop, so a failed read does not lose the bytes it had
    // already passed.
    if (reads && total < size && e == 0) {
      m_pBlock = retryBlock;
      m_udwOffset = retryOffset;
      g_LogObject.PrintTrace("Audio data Read retry %d\n", total);
    }
    DiscardUnfinishedRead(ra);
    *end = e;
  }

  if (e) {
    g_LogObject.PrintTrace("Read Size : %d \n", total);
    g_LogObject.PrintTrace("Audio-Stream End \n");
  } else if (status == 0 && m_udwOffset == kFifoOffsetUsedUp && m_pBlock) {
    // A used-up block is released when its area is deleted: never hold on to it.
    CRawBlock* next = nullptr;
    // The status is not passed on: if the search fails, the position stays on the used-up block
    // and the next Read searches again. If it finds nothing, the block becomes null and the next
    // Read takes its retry point from the first block it finds.
    if (m_pFIFO->GetNextAudioBlock(m_pBlock, &next) == 0) {
      m_pBlock = next;
      m_udwOffset = next ? 0 : kFifoOffsetUsedUp;
      g_LogObject.PrintTrace("Next Audio data Read %08x %d\n", TracePtr(m_pBlock), m_udwOffset);
    }
  }
  return status;
}

// Works like CAudioFIFOStream::Unread. With pieces of 1920, 1920 and 256 bytes and keep 2000, the
// last two are deleted, 80 bytes of the second are added again and reading resumes at offset 80 of
// its block.
int32_t CAudioRawFIFOStream::Unread(CPluralArea* area, uint32_t keep) {
  if (!m_pFIFO)
    return LogError(kErrAudioFIFOUnreadNotInit, "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Unread)\n");
  if (!area || area != m_pLastArea)
    return LogError(kErrAudioRawFIFOUnreadArea, "Illegal unread area (CAudioRawFIFOStream::Unread)\n");
  auto* ra = static_cast<CRawFIFOArea*>(area);
  uint32_t count = 0;
  if (int32_t s = ra->Register(&count); s != 0)
    return LogError(s, "Failed to Register! (CAudioRawFIFOStream::Unread)\n");
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CRawBlock* block = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = ra->Index(i, &block, &data, &size); s != 0)
      return LogError(s, "Failed to Index! (CAudioRawFIFOStream::Unread)\n");
    if (sum + size <= keep) {
      sum += size;
      continue;
    }
    for (uint32_t j = count; j > i; --j) {
      if (int32_t s = ra->Del(); s != 0) return s;
    }
    const uint32_t r = keep - sum;
    if (r > 0) {
      if (int32_t s = ra->Add(block, data, r, 1); s != 0)
        return LogError(s, "Failed to Add! (CAudioRawFIFOStream::UnRead)\n");
    }
    uint32_t blockSize = 0;
    uint8_t* buffer = nullptr;
    if (int32_t s = block->GetArea(&blockSize, &buffer); s != 0)
      return LogError(s, "Failed to GetAudioArea! (CAudioRawFIFOStream::UnRead)\n");
    uint32_t ended = 0;
    if (int32_t s = m_pFIFO->IsSendEnd(&ended); s != 0)
      return LogError(s, "FIFO End can not catch (CAudioRawFIFOStream::UnRead)\n");
    m_pBlock = block;
    // Since r is smaller than the piece that was cut, the offset lies inside the block and needs
    // no used-up mark. This also replaces the block that Read may have fetched ahead.
    m_udwOffset = static_cast<uint32_t>(data - buffer) + r;
    return 0;
  }
  if (keep == sum) return 0;
  return LogError(kErrAudioFIFOUnreadSize, "Size Error! (CAudioRawFIFOStream::Unread)\n");
}
