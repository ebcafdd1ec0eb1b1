#include "stream/fifo/EncodeFifoRead.h"

#include <algorithm>
#include <new>

#include "stream/areas/CFIFOArea.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/FifoReadStream.h"
#include "stream/log/LogError.h"

namespace qv::stream {

namespace {

int32_t MediumArea(CEncodeBlock* block, uint32_t medium, uint32_t* size, uint8_t** pointer, uint32_t* end) {
  if (medium == EFIFO_AUDIO) return block->GetAudioArea(size, pointer, end);
  if (medium == EFIFO_VIDEO) return block->GetVideoArea(size, pointer, end);
  return block->GetPictureArea(size, pointer, end);
}

enum class Next { kMoved, kNothingYet, kEnded, kError };

/// Asks for the block after `block`. The FIFO answers "nothing yet" while the medium may still bring one and only
/// fails with kErrFifoNothingNextBlock once the medium has ended.
Next NextBlock(CEncodeFIFO* fifo, const EncodeFifoPosition& at, uint32_t medium, EncodeFifoPosition* next,
               int32_t* status) {
  *next = {};
  *status = fifo->GetNextBlock(at.block, at.sequence, &next->block, &next->sequence, medium);
  next->offset = 0;
  if (*status == kEncodeFifoNothingYet) {
    *status = 0;
    return Next::kNothingYet;
  }
  if (*status == kErrFifoNothingNextBlock || (*status == 0 && !next->block)) {
    *status = 0;
    return Next::kEnded;
  }
  return *status == 0 ? Next::kMoved : Next::kError;
}

}  // namespace

int32_t ReadEncodeFifo(CEncodeFIFO* fifo, const EncodeReadTexts& t, EncodeFifoPosition& pos, uint32_t& started,
                       uint32_t* skip, uint32_t size, bool restOfBlock, CPluralArea** area, uint32_t* read,
                       uint32_t* end, CPluralArea** lastArea) {
  auto* fa = new (std::nothrow) CFIFOArea;
  if (!fa) return t.allocError;
  if (int32_t status = fa->Open(fifo); status != 0) {
    delete fa;
    return LogError(status, t.failOpen);
  }

  EncodeFifoPosition retry = pos;
  uint32_t total = 0, e = 0;
  int32_t status = 0;
  const uint32_t requested = size;
  // Sizes of 0 or below read nothing.
  const bool reads = static_cast<int32_t>(size) > 0;
  while (reads && status == 0 && total < size) {
    if (pos.offset == kFifoOffsetUsedUp) {
      if (!pos.block) {
        // Until the first block with data has been marked, the top of the FIFO is no place to begin.
        uint32_t startFlag = 0;
        fifo->GetStartFlag(&startFlag);
        if (!startFlag) {
          g_LogObject.PrintTrace(t.notTurnOn, TracePtr(nullptr));
          uint32_t fifoEnd = 0;
          if (!started && (status = fifo->CheckEnd(&fifoEnd)) == 0 && fifoEnd) {
            e = 1;
            g_LogObject.PrintTrace(t.turnEnd, TracePtr(nullptr));
            g_LogObject.PrintTrace(t.endNotFilled);
          }
          break;
        }
      }
      EncodeFifoPosition next;
      Next n = NextBlock(fifo, pos, t.medium, &next, &status);
      if (n == Next::kNothingYet || n == Next::kError) break;
      if (n == Next::kEnded) {
        e = 1;
        if (t.endNoNext) g_LogObject.PrintTrace(t.endNoNext);
        break;
      }
      pos = next;
    }

    uint16_t state = 0;
    if ((status = fifo->GetBlockState(pos.block, &state)) != 0) break;
    if (state != kEncodeBlockFilled) {
      g_LogObject.PrintTrace(t.notTurnOn, TracePtr(pos.block));
      uint32_t fifoEnd = 0;
      if (!started && (status = fifo->CheckEnd(&fifoEnd)) == 0 && fifoEnd) {
        e = 1;
        g_LogObject.PrintTrace(t.turnEnd, TracePtr(pos.block));
        g_LogObject.PrintTrace(t.endNotFilled);
      }
      break;  // the rest of the read waits for the board
    }

    uint32_t dataSize = 0, blockEnd = 0;
    uint8_t* data = nullptr;
    if (int32_t s = MediumArea(pos.block, t.medium, &dataSize, &data, &blockEnd); s != 0) {
      status = LogError(s, t.failGetArea);
      break;
    }
    g_LogObject.PrintTrace(t.dataRead, dataSize, TracePtr(pos.block), blockEnd);
    if (dataSize != 0) started = 1;

    // Bytes this reader will never put into an area: the whole block is dismissed here, once the block after it
    // is known, because a dismissed block may be recycled and must not be held.
    uint32_t skipHere = 0;
    if (skip && *skip > 0 && pos.offset < dataSize) skipHere = std::min(*skip, dataSize - pos.offset);
    const bool blockSkipped = skipHere != 0 && pos.offset + skipHere == dataSize && !blockEnd;
    if ((dataSize == 0 && !blockEnd) || blockSkipped) {
      if (dataSize == 0) g_LogObject.PrintTrace(t.sizeZero, TracePtr(pos.block));
      EncodeFifoPosition next;
      Next n = NextBlock(fifo, pos, t.medium, &next, &status);
      if (n == Next::kNothingYet || n == Next::kError) break;
      if (n == Next::kEnded) {
        e = 1;
        if (t.endNoNext) g_LogObject.PrintTrace(t.endNoNext);
        break;
      }
      if (int32_t s = fifo->DismissBlock(pos.block, data + pos.offset, dataSize - pos.offset, t.medium); s != 0) {
        status = LogError(s, t.failDismiss);
        break;
      }
      if (skipHere) *skip -= skipHere;
      pos = next;
      if (total == 0) retry = pos;
      continue;
    }
    if (skipHere) {
      // Nothing has been delivered before the skip is done, so the retry point moves with it.
      pos.offset += skipHere;
      *skip -= skipHere;
      retry = pos;
    }

    if (restOfBlock && total == 0) size = dataSize - pos.offset;
    const uint32_t n = std::min(dataSize - pos.offset, size - total);
    if (int32_t s = fa->Add(pos.block, data + pos.offset, n, t.medium); s != 0) {
      status = LogError(s, t.failAdd);
      break;
    }
    pos.offset += n;
    total += n;
    if (pos.offset >= dataSize) {
      if (blockEnd) {
        // The end flag counts once its last byte has been read; the position stays on the end.
        g_LogObject.PrintTrace("Read Size : %d \n", total);
        g_LogObject.PrintTrace(t.endFlag);
        e = 1;
        break;
      }
      pos.offset = kFifoOffsetUsedUp;
    } else {
      e = 0;
    }
  }

  if (status == 0 && total != 0 && (total == size || e)) {
    if (t.perfectWithSize) {
      g_LogObject.PrintTrace(t.perfect, total, t.medium == EFIFO_PICTURE ? requested : size);
    } else {
      g_LogObject.PrintTrace(t.perfect, total);
    }
    *area = fa;
    *read = total;
    *end = e;
    *lastArea = fa;
  } else {
    if (reads && total < size && e == 0) {
      pos = retry;
      g_LogObject.PrintTrace(t.retry, total);
    }
    DiscardUnfinishedRead(fa);
    *end = e;
  }

  if (status == 0 && e == 0 && pos.offset == kFifoOffsetUsedUp && pos.block) {
    EncodeFifoPosition next;
    int32_t s = 0;
    if (NextBlock(fifo, pos, t.medium, &next, &s) == Next::kMoved) {
      pos = next;
      g_LogObject.PrintTrace(t.next, TracePtr(pos.block), pos.offset);
    }
  }
  return status;
}

}  // namespace qv::stream
