/*
 * Turns filled blocks of the encode FIFO and the raw FIFO into areas, lists of pieces inside those
 * blocks, for audio, video and picture-header readers. A read starts at the stream's stored
 * position and adds pieces until the requested size or the end of the medium is reached; if
 * neither happens, it delivers nothing and goes back. The two encode streams share one read
 * routine, adapted by a table per medium; the raw audio stream has its own loop with the same
 * rules. Open must precede reading, and it leaves positions alone: Close resets them. Audio
 * streams can give back the tail of their last area through Unread.
 */
#include "stream/fifo/CFIFOStreams.h"

#include <algorithm>
#include <new>

#include "stream/areas/CFIFOArea.h"
#include "stream/areas/CRawFIFOArea.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/log/LogError.h"

using qv::stream::EncodeFifoPosition;
using qv::stream::LogError;

namespace {

// Offset value for a position whose block has no bytes left for this reader: the next read must
// find another block before it touches data. It is tested for equality before any arithmetic on
// the offset.
constexpr uint32_t kUsedUp = 0xFFFFFFFF;

// Gives the trace calls one argument type for encode blocks, raw blocks and a literal null.
const void* Ptr(const void* p) { return p; }

/// The medium of one encode-FIFO reader with its texts and codes.
struct EncodeReadTexts {
  // Also selects the data area within a block and is passed on to the FIFO when searching, adding
  // and dismissing.
  uint32_t medium;
  // Returned without a log entry when the area object cannot be allocated.
  int32_t allocError;
  const char* notTurnOn;
  const char* turnEnd;
  const char* endNoNext;  // null: the end of the FIFO is not traced
  const char* endNotFilled;
  const char* endFlag;
  const char* dataRead;
  const char* sizeZero;
  const char* perfect;
  // Must agree with the placeholders in `perfect`: true passes the bytes read and the size, false
  // only the bytes read.
  bool perfectWithSize;
  const char* retry;
  const char* next;
  const char* failOpen;
  const char* failGetArea;
  const char* failDismiss;
  const char* failAdd;
};

// The tables are filled by position, and most fields are strings, so an entry in the wrong place
// still compiles and only shows up as a wrong trace text. Keep the order of EncodeReadTexts.
const EncodeReadTexts kAudioTexts = {
    EFIFO_AUDIO,
    kErrAudioFIFOAreaAlloc,
    "Audio Not turn on yet %08x\n",
    "Audio turn end %08x\n",
    "AudioFIFO Stream is End!(case:1) \n",
    "AudioFIFO Stream is End!(case:2) \n",
    "AudioFIFO Stream is End!(case:3+) \n",
    "Audio data Read %d %08x [%d]\n",
    "Audio Size 0 Dismiss %08x\n",
    "Perfect Audio data Read %d \n",
    false,
    "Audio data Read retry %d\n",
    "Next Audio data Read %08x %d\n",
    "Failed to CFIFOArea::Open! (CAudioFIFOStream::Read)\n",
    "Failed to GetAudioArea! (CAudioFIFOStream::Read)\n",
    "Failed to Dismiss Audio! (CAudioFIFOStream::Read)\n",
    "Failed to Add! (CAudioFIFOStream::Read)\n",
};

const EncodeReadTexts kVideoTexts = {
    EFIFO_VIDEO,
    kErrVideoFIFOAreaAlloc,
    "Video Not turn on yet %08x\n",
    "Video turn end %08x\n",
    nullptr,
    "Video-Stream End \n",
    "Video-Stream End \n",
    "Video data Read %d %08x [%d]\n",
    "Video Size 0 Dismiss %08x\n",
    "Perfect Video data Read %d, Request Size  %d \n",
    true,
    "Video data Read retry %d\n",
    "Next Video data Read %08x %d\n",
    "Failed to CFIFOArea::Open! (CVideoFIFOStream::Read)\n",
    "Failed to GetArea! (CVideoFIFOStream::MakeArea)\n",
    "Failed to Dismiss Video! (CVideoFIFOStream::Read)\n",
    "Failed to Add! (CVideoFIFOStream::MakeArea)\n",
};

const EncodeReadTexts kPictureTexts = {
    EFIFO_PICTURE,
    kErrPictureFIFOAreaAlloc,
    "Picture Not turn on yet %08x\n",
    "Picture turn end %08x\n",
    nullptr,
    "Picture-Stream End \n",
    "Picture-Stream End \n",
    "Picture data Read %d %08x [%d]\n",
    "Picture Size 0 Dismiss %08x\n",
    "Perfect Picture data Read %d, Request Size  %d \n",
    true,
    "Picture data Read retry %d\n",
    "Next Picture data Read %08x %d\n",
    "Failed to CFIFOArea::Open! (CVideoFIFOStream::Read)\n",
    "Failed to GetArea! (CVideoFIFOStream::MakeArea)\n",
    "Failed to Dismiss Picture! (CVideoFIFOStream::Read)\n",
    "Failed to Add! (CVideoFIFOStream::MakeArea)\n",
};

// Anything that is neither audio nor video falls through to the picture headers, the same fallback
// CEncodeFIFO::GetNextBlock uses. A size of 0 means the block has nothing for the medium.
int32_t MediumArea(CEncodeBlock* block, uint32_t medium, uint32_t* size, uint8_t** pointer, uint32_t* end) {
  if (medium == EFIFO_AUDIO) return block->GetAudioArea(size, pointer, end);
  if (medium == EFIFO_VIDEO) return block->GetVideoArea(size, pointer, end);
  return block->GetPictureArea(size, pointer, end);
}

// Runs before the open check in each Read, so a caller finds a null area and zero counts on every
// early return.
void ZeroOutputs(CPluralArea** area, uint32_t* read, uint32_t* end) {
  *area = nullptr;
  *read = 0;
  *end = 0;
}

/// An operation the stream cannot do: refused at once while open, logged while not.
int32_t Refuse(bool open, int32_t openCode, int32_t closedCode, const char* closedText) {
  return open ? openCode : LogError(closedCode, closedText);
}

/// Gives back the pieces of a read that did not complete, without dismissing them, and deletes the area.
template <typename Area>
void Discard(Area* area) {
  // The pieces are removed one by one first because an area gives its remaining pieces back to the
  // FIFO when it is deleted. Dismissing them here could recycle blocks that the next attempt has
  // to read again.
  uint32_t count = 0;
  (void)area->Register(&count);
  for (uint32_t i = 0; i < count; ++i) (void)area->Del();
  delete area;
}

// Outcome of a search for the next block. Only kError comes with a non-zero status; kNothingYet
// and kEnded are normal answers and leave the status at 0.
enum class Next { kMoved, kNothingYet, kEnded, kError };

/// Asks for the block after `block`. The FIFO answers "nothing yet" while the medium may still bring one and only
/// fails with kErrFifoNothingNextBlock once the medium has ended.
Next NextBlock(CEncodeFIFO* fifo, const EncodeFifoPosition& at, uint32_t medium, EncodeFifoPosition* next,
               int32_t* status) {
  *next = {};
  *status = fifo->GetNextBlock(at.block, at.sequence, &next->block, &next->sequence, medium);
  // A new block is read from its first byte. Callers take over `next` only on kMoved, so the
  // offset does not matter for the other outcomes.
  next->offset = 0;
  if (*status == kEncodeFifoNothingYet) {
    *status = 0;
    return Next::kNothingYet;
  }
  // Success without a block counts as the end too, so kMoved guarantees a block that can be
  // dereferenced.
  if (*status == kErrFifoNothingNextBlock || (*status == 0 && !next->block)) {
    *status = 0;
    return Next::kEnded;
  }
  return *status == 0 ? Next::kMoved : Next::kError;
}

/// One read of the encode FIFO for one medium. `skip` (video only) counts the start bytes still to be dropped;
/// `restOfBlock` turns the size into what is left of the first block bytes are taken from.
int32_t ReadEncodeFifo(CEncodeFIFO* fifo, const EncodeReadTexts& t, EncodeFifoPosition& pos, uint32_t& started,
                       uint32_t* skip, uint32_t size, bool restOfBlock, CPluralArea** area, uint32_t* read,
                       uint32_t* end, CPluralArea** lastArea) {
  // `pos`, `started` and `*skip` belong to the stream and outlive the call; the area belongs to
  // this function until it is handed out through `area`, after which the caller owns it.
  auto* fa = new (std::nothrow) CFIFOArea;
  if (!fa) return t.allocError;
  if (int32_t status = fa->Open(fifo); status != 0) {
    delete fa;
    return LogError(status, t.failOpen);
  }

  // Where the next call resumes if this one comes up short. With 4096 bytes requested, 3000 left
  // in the current block and the next block not filled yet, the 3000 bytes are dropped from the
  // area and `pos` returns here, so the next call collects them again.
  EncodeFifoPosition retry = pos;
  uint32_t total = 0, e = 0;
  int32_t status = 0;
  const uint32_t requested = size;
  // Sizes of 0 or below read nothing.
  const bool reads = static_cast<int32_t>(size) > 0;
  // `size` can change inside the loop (rest of block), while `reads` was settled from the size the
  // caller passed.
  while (reads && status == 0 && total < size) {
    // An offset other than kUsedUp means the current block still has bytes, or is the ending block
    // on which the position was left; both are read without asking the FIFO for another one.
    if (pos.offset == kUsedUp) {
      if (!pos.block) {
        // Until the first block with data has been marked, the top of the FIFO is no place to begin.
        uint32_t startFlag = 0;
        fifo->GetStartFlag(&startFlag);
        if (!startFlag) {
          g_LogObject.PrintTrace(t.notTurnOn, Ptr(nullptr));
          uint32_t fifoEnd = 0;
          // Before this medium has brought any data there is no end flag to wait for, so the end
          // is asked of the FIFO itself. Once `started` is set, the end comes from a block's end
          // flag or from the search for the next block.
          if (!started && (status = fifo->CheckEnd(&fifoEnd)) == 0 && fifoEnd) {
            e = 1;
            g_LogObject.PrintTrace(t.turnEnd, Ptr(nullptr));
            g_LogObject.PrintTrace(t.endNotFilled);
          }
          // Status stays 0 unless CheckEnd failed, so the caller sees an empty read, with `end`
          // telling whether to ask again.
          break;
        }
      }
      EncodeFifoPosition next;
      // The stored sequence goes along with the block, because the block may have been dismissed
      // and recycled since the last read; the FIFO then resumes at the first block filled after
      // it.
      Next n = NextBlock(fifo, pos, t.medium, &next, &status);
      if (n == Next::kNothingYet || n == Next::kError) break;
      // Bytes already collected are still delivered: with `e` set, a read shorter than requested
      // counts as complete.
      if (n == Next::kEnded) {
        e = 1;
        if (t.endNoNext) g_LogObject.PrintTrace(t.endNoNext);
        break;
      }
      pos = next;
    }

    uint16_t state = 0;
    if ((status = fifo->GetBlockState(pos.block, &state)) != 0) break;
    // GetNextBlock may return a block the board has not filled yet, so its sizes must not be
    // looked at before the state says filled.
    if (state != kEncodeBlockFilled) {
      g_LogObject.PrintTrace(t.notTurnOn, Ptr(pos.block));
      uint32_t fifoEnd = 0;
      if (!started && (status = fifo->CheckEnd(&fifoEnd)) == 0 && fifoEnd) {
        e = 1;
        g_LogObject.PrintTrace(t.turnEnd, Ptr(pos.block));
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
    g_LogObject.PrintTrace(t.dataRead, dataSize, Ptr(pos.block), blockEnd);
    // Set by the first block with data for this medium, even if its bytes are then skipped or the
    // read is retried.
    if (dataSize != 0) started = 1;

    // Bytes this reader will never put into an area: the whole block is dismissed here, once the block after it
    // is known, because a dismissed block may be recycled and must not be held.
    uint32_t skipHere = 0;
    // Start bytes to drop from this block, limited to what it holds. With 10 to skip, a block of 6
    // bytes is passed over whole and leaves 4; in the next block, of 8 bytes, reading begins at
    // offset 4.
    if (skip && *skip > 0 && pos.offset < dataSize) skipHere = std::min(*skip, dataSize - pos.offset);
    // A block with the end flag is never passed over whole: it has to reach the end check further
    // down, or the end would be missed.
    const bool blockSkipped = skipHere != 0 && pos.offset + skipHere == dataSize && !blockEnd;
    // An empty block can turn up although GetNextBlock passes over filled ones without data: it
    // may have been returned while unfilled and then filled with nothing for this medium.
    if ((dataSize == 0 && !blockEnd) || blockSkipped) {
      if (dataSize == 0) g_LogObject.PrintTrace(t.sizeZero, Ptr(pos.block));
      EncodeFifoPosition next;
      Next n = NextBlock(fifo, pos, t.medium, &next, &status);
      // The block is neither dismissed nor is the skip count reduced, so the next call meets the
      // same block with the same count.
      if (n == Next::kNothingYet || n == Next::kError) break;
      if (n == Next::kEnded) {
        e = 1;
        if (t.endNoNext) g_LogObject.PrintTrace(t.endNoNext);
        break;
      }
      // The piece runs to the end of the medium's data, which is what makes the FIFO treat the
      // whole block as dismissed for this medium.
      if (int32_t s = fifo->DismissBlock(pos.block, data + pos.offset, dataSize - pos.offset, t.medium); s != 0) {
        status = LogError(s, t.failDismiss);
        break;
      }
      if (skipHere) *skip -= skipHere;
      pos = next;
      // With nothing collected yet, the old retry point may lie on the block just dismissed. Once
      // pieces are in the area it has to stay, or those bytes would be lost on a retry.
      if (total == 0) retry = pos;
      continue;
    }
    if (skipHere) {
      // Nothing has been delivered before the skip is done, so the retry point moves with it.
      pos.offset += skipHere;
      *skip -= skipHere;
      retry = pos;
    }

    // Only the first block that gives bytes sets the size. For a block of 5000 bytes at offset
    // 1200 it becomes 3800, so the loop ends exactly at the end of that block.
    if (restOfBlock && total == 0) size = dataSize - pos.offset;
    const uint32_t n = std::min(dataSize - pos.offset, size - total);
    // `n` can be 0 when the block carries the end flag and has no bytes left; the step still runs
    // so that the end check below is reached.
    if (int32_t s = fa->Add(pos.block, data + pos.offset, n, t.medium); s != 0) {
      status = LogError(s, t.failAdd);
      break;
    }
    pos.offset += n;
    total += n;
    if (pos.offset >= dataSize) {
      // Because the offset stays at the data size and does not become kUsedUp, a further read
      // finds 0 bytes left in the same block and reports the end again. The FIFO keeps such a
      // block filled after its dismissal.
      if (blockEnd) {
        // The end flag counts once its last byte has been read; the position stays on the end.
        g_LogObject.PrintTrace("Read Size : %d \n", total);
        g_LogObject.PrintTrace(t.endFlag);
        e = 1;
        break;
      }
      pos.offset = kUsedUp;
    } else {
      e = 0;
    }
  }

  // All or nothing, except at the end: 1000 of 4096 requested bytes are delivered only together
  // with `end` = 1. An end without any bytes goes to the other branch and is reported with a null
  // area.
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
    // At the end the position is not taken back, so that later reads find the end again. Errors do
    // go back, so a failed read loses no bytes.
    if (reads && total < size && e == 0) {
      pos = retry;
      g_LogObject.PrintTrace(t.retry, total);
    }
    Discard(fa);
    *end = e;
  }

  // Moves off a used-up block now, since deleting the delivered area dismisses it and it may be
  // recycled. If no next block exists yet, the position stays parked and its sequence lets the
  // next search notice a recycled block.
  if (status == 0 && e == 0 && pos.offset == kUsedUp && pos.block) {
    EncodeFifoPosition next;
    // A separate status: a failure in this look ahead must not turn a read that has already been
    // delivered into an error.
    int32_t s = 0;
    if (NextBlock(fifo, pos, t.medium, &next, &s) == Next::kMoved) {
      pos = next;
      g_LogObject.PrintTrace(t.next, Ptr(pos.block), pos.offset);
    }
  }
  return status;
}

}  // namespace

// ---- CAudioFIFOStream ----------------------------------------------------------------------------------------------

int32_t CAudioFIFOStream::Open(CEncodeFIFO* fifo) {
  // The position is not reset here but in Close, so a stream that is to begin afresh has to be
  // closed before it is opened again.
  m_pFIFO = fifo;
  m_udwAudioStarted = 0;
  m_pLastArea = nullptr;
  return 0;
}

int32_t CAudioFIFOStream::Close() {
  m_pFIFO = nullptr;
  m_position = {};
  m_pLastArea = nullptr;
  return 0;
}

int32_t CAudioFIFOStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  ZeroOutputs(area, read, end);
  if (!m_pFIFO) return LogError(kErrAudioFIFOReadNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Read)\n");
  return ReadEncodeFifo(m_pFIFO, kAudioTexts, m_position, m_udwAudioStarted, nullptr, size, false, area, read, end,
                        &m_pLastArea);
}

// Shortens the area of the last successful read to its first `keep` bytes and moves the position
// back to the byte after them. With pieces of 3000 and 2000 bytes and `keep` = 3500, the second
// piece is replaced by its first 500 bytes and the next read starts right behind those.
int32_t CAudioFIFOStream::Unread(CPluralArea* area, uint32_t keep) {
  if (!m_pFIFO) return LogError(kErrAudioFIFOUnreadNotInit, "Not Initialized m_pFIFO! (CAudioFIFOStream::Unread)\n");
  // Only the latest delivered area qualifies, since the position can be moved back only over bytes
  // read last. This check also makes the cast below valid, as only Read sets m_pLastArea, and
  // always to a CFIFOArea.
  if (!area || area != m_pLastArea)
    return LogError(kErrAudioFIFOUnreadArea, "Illegal unread area (CAudioFIFOStream::Unread)\n");
  auto* fa = static_cast<CFIFOArea*>(area);
  uint32_t count = 0;
  if (int32_t s = fa->Register(&count); s != 0)
    return LogError(s, "Failed to Register! (CAudioFIFOStream::Unread)\n");
  uint32_t sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    CEncodeBlock* block = nullptr;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = fa->Index(i, &block, &data, &size); s != 0)
      return LogError(s, "Failed to Index! (CAudioFIFOStream::Unread)\n");
    // The piece fits whole. With `keep` at a piece boundary the cut falls at the start of the next
    // piece, which then goes completely (`r` = 0).
    if (sum + size <= keep) {
      sum += size;
      continue;
    }
    // Del takes pieces off the tail, so this removes the piece with the cut and all after it. They
    // are not dismissed, and their blocks stay available for reading again.
    for (uint32_t j = count; j > i; --j) {
      if (int32_t s = fa->Del(); s != 0) return s;
    }
    const uint32_t r = keep - sum;
    // The head of the cut piece goes back in. It no longer reaches the end of the block's audio
    // data, so giving it back later does not dismiss the block.
    if (r > 0) {
      if (int32_t s = fa->Add(block, data, r, EFIFO_AUDIO); s != 0)
        return LogError(s, "Failed to Add! (CAudioFIFOStream::UnRead)\n");
    }
    uint32_t blockSize = 0, blockEnd = 0;
    uint8_t* blockData = nullptr;
    if (int32_t s = block->GetAudioArea(&blockSize, &blockData, &blockEnd); s != 0)
      return LogError(s, "Failed to GetAudioArea! (CAudioFIFOStream::UnRead)\n");
    // `data` points into the block, so its distance from the start of the audio area is the
    // piece's offset; `r` moves past the bytes kept. The sequence must be stored too, or the next
    // search would take the block for a recycled one.
    m_position = {block, static_cast<uint32_t>(data - blockData) + r, block->Control()->udwSequence};
    return 0;
  }
  // All pieces were kept. If `keep` equals the total there is nothing to give back; if it is
  // larger, the call fails with area and position unchanged.
  if (keep == sum) return 0;
  return LogError(kErrAudioFIFOUnreadSize, "Size Error! (CAudioFIFOStream::Unread)\n");
}

// This operation and those after it do nothing on a FIFO reader; the code returned tells an open
// stream from a closed one.
int32_t CAudioFIFOStream::Write(CPluralArea*, uint16_t) {
  return Refuse(IsOpen(), kErrAudioFIFOWrite, kErrAudioFIFOWriteNotInit,
                "Not Initialized m_pFIFO! (CAudioFIFOStream::Write)\n");
}

int32_t CAudioFIFOStream::Seek(uint32_t, uint32_t*) {
  return Refuse(IsOpen(), kErrAudioFIFOSeek, kErrAudioFIFOSeekNotInit,
                "Not Initialized m_pFIFO! (CAudioFIFOStream::Seek)\n");
}

int32_t CAudioFIFOStream::Tell(uint32_t pos[2]) {
  // Cleared before the refusal, so the caller gets zeros along with the error code.
  pos[0] = pos[1] = 0;
  return Refuse(IsOpen(), kErrAudioFIFOTell, kErrAudioFIFOTellNotInit,
                "Not Initialized m_pFIFO! (CAudioFIFOStream::Tell)\n");
}

int32_t CAudioFIFOStream::SetEndOfFile() {
  return Refuse(IsOpen(), kErrAudioFIFOSetEndOfFile, kErrAudioFIFOSetEndOfFileNotInit,
                "Not Initialized m_pFIFO! (CAudioFIFOStream::SetEndOfFile)\n");
}

int32_t CAudioFIFOStream::Flush() {
  return Refuse(IsOpen(), kErrAudioFIFOFlush, kErrAudioFIFOFlushNotInit,
                "Not Initialized m_pFIFO! (CAudioFIFOStream::Flush)\n");
}

int32_t CAudioFIFOStream::GetStreamSize(uint32_t size[2]) {
  size[0] = size[1] = 0;
  return Refuse(IsOpen(), kErrAudioFIFOGetStreamSize, kErrAudioFIFOGetStreamSizeNotInit,
                "Not Initialized m_pFIFO! (CAudioFIFOStream::GetStreamSize)\n");
}

// ---- CVideoFIFOStream ----------------------------------------------------------------------------------------------

int32_t CVideoFIFOStream::Open(CEncodeFIFO* fifo) {
  m_pFIFO = fifo;
  m_udwVideoStarted = 0;
  m_udwPictureStarted = 0;
  return 0;
}

// Also arms the start skip again, so the first video bytes after the next Open are dropped anew.
// Open does not do this.
int32_t CVideoFIFOStream::Close() {
  m_pFIFO = nullptr;
  m_video = {};
  m_picture = {};
  m_udwSkipPending = kVideoStartSkip;
  return 0;
}

// One stream serves two independent readers, each with its own position and started flag. The
// special size kVideoReadPictureHeader selects the picture reader and is replaced by the real
// header size; other sizes go to the video reader.
int32_t CVideoFIFOStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  ZeroOutputs(area, read, end);
  if (!m_pFIFO) return LogError(kErrVideoFIFOReadNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Read)\n");
  // Takes the area the shared routine reports for Unread and is then dropped, because video areas
  // cannot be unread.
  CPluralArea* last = nullptr;
  if (size == kVideoReadPictureHeader) {
    return ReadEncodeFifo(m_pFIFO, kPictureTexts, m_picture, m_udwPictureStarted, nullptr,
                          SqvDMAInfo::kPictureHeaderSize, false, area, read, end, &last);
  }
  return ReadEncodeFifo(m_pFIFO, kVideoTexts, m_video, m_udwVideoStarted, &m_udwSkipPending, size,
                        size == kVideoReadRestOfBlock, area, read, end, &last);
}

// While open this logs a warning as well as returning its code, unlike the operations that go
// through Refuse.
int32_t CVideoFIFOStream::Unread(CPluralArea*, uint32_t) {
  if (!m_pFIFO) return LogError(kErrVideoFIFOUnreadNotInit, "Not Initialized m_pFIFO! (CVideoFIFOStream::Unread)\n");
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning("Cannot use this Method! (CVideoFIFOStream::Unread)\n");
  return kErrVideoFIFOUnread;
}

int32_t CVideoFIFOStream::Write(CPluralArea*, uint16_t) {
  return Refuse(IsOpen(), kErrVideoFIFOWrite, kErrVideoFIFOWriteNotInit,
                "Not Initialized m_pFIFO! (CVideoFIFOStream::Write)\n");
}

int32_t CVideoFIFOStream::Seek(uint32_t, uint32_t*) {
  return Refuse(IsOpen(), kErrVideoFIFOSeek, kErrVideoFIFOSeekNotInit,
                "Not Initialized m_pFIFO! (CVideoFIFOStream::Seek)\n");
}

int32_t CVideoFIFOStream::Tell(uint32_t pos[2]) {
  pos[0] = pos[1] = 0;
  return Refuse(IsOpen(), kErrVideoFIFOTell, kErrVideoFIFOTellNotInit,
                "Not Initialized m_pFIFO! (CVideoFIFOStream::Tell)\n");
}

int32_t CVideoFIFOStream::SetEndOfFile() {
  return Refuse(IsOpen(), kErrVideoFIFOSetEndOfFile, kErrVideoFIFOSetEndOfFileNotInit,
                "Not Initialized m_pFIFO! (CVideoFIFOStream::SetEndOfFile)\n");
}

int32_t CVideoFIFOStream::Flush() {
  return Refuse(IsOpen(), kErrVideoFIFOFlush, kErrVideoFIFOFlushNotInit,
                "Not Initialized m_pFIFO! (CVideoFIFOStream::Flush)\n");
}

int32_t CVideoFIFOStream::GetStreamSize(uint32_t size[2]) {
  size[0] = size[1] = 0;
  return Refuse(IsOpen(), kErrVideoFIFOGetStreamSize, kErrVideoFIFOGetStreamSizeNotInit,
                "Not Initialized m_pFIFO! (CVideoFIFOStream::GetStreamSize)\n");
}

// ---- CAudioRawFIFOStream -------------------------------------------------------------------------------------------

int32_t CAudioRawFIFOStream::Open(CRawFIFO* fifo) {
  m_pFIFO = fifo;
  m_pLastArea = nullptr;
  return 0;
}

int32_t CAudioRawFIFOStream::Close() {
  m_pFIFO = nullptr;
  m_pBlock = nullptr;
  m_udwOffset = kUsedUp;
  m_pLastArea = nullptr;
  return 0;
}

// Same contract as the encode read, but raw blocks have no fill state, end flag or sequence: a
// missing next block means either wait or end, and the FIFO's IsSendEnd decides which.
int32_t CAudioRawFIFOStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  ZeroOutputs(area, read, end);
  if (!m_pFIFO) return LogError(kErrAudioFIFOReadNotInit, "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Read)\n");
  auto* ra = new (std::nothrow) CRawFIFOArea;
  if (!ra) return kErrAudioRawFIFOAreaAlloc;
  if (int32_t status = ra->Open(m_pFIFO); status != 0) {
    delete ra;
    return status;
  }

  // For a read that comes up short; m_pBlock and m_udwOffset are advanced directly while pieces
  // are collected.
  CRawBlock* retryBlock = m_pBlock;
  uint32_t retryOffset = m_udwOffset;
  uint32_t total = 0, e = 0;
  int32_t status = 0;
  const bool reads = static_cast<int32_t>(size) > 0;
  while (reads && status == 0 && total < size) {
    if (m_udwOffset == kUsedUp) {
      CRawBlock* next = nullptr;
      if ((status = m_pFIFO->GetNextAudioBlock(m_pBlock, &next)) != 0) break;
      // If sending has ended, the bytes collected so far are delivered as a short last read; if
      // not, `e` stays 0 and the read is taken back.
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
    g_LogObject.PrintTrace("Audio data Read %d %08x\n", blockSize, Ptr(m_pBlock));
    if (!retryBlock) {
      // The stream had run dry: the raw FIFO forgets where it was, so the retry point is the block just found.
      retryBlock = m_pBlock;
      retryOffset = 0;
      g_LogObject.PrintTrace("Reset Audio data Read %d %08x\n", blockSize, Ptr(m_pBlock));
    }
    const uint32_t n = std::min(blockSize - m_udwOffset, size - total);
    if (int32_t s = ra->Add(m_pBlock, buffer + m_udwOffset, n, 1); s != 0) {
      status = LogError(s, "Failed to Add! (CAudioRawFIFOStream::Read)\n");
      break;
    }
    m_udwOffset += n;
    total += n;
    if (m_udwOffset >= blockSize) {
      m_udwOffset = kUsedUp;
    } else {
      e = 0;
    }
  }

  // If the last block ends exactly at the requested size, `end` is still 0 here; the next read
  // then finds no block and reports the end with a null area.
  if (status == 0 && total != 0 && (total == size || e)) {
    g_LogObject.PrintTrace("Perfect Audio data Read %d \n", total);
    *area = ra;
    *read = total;
    *end = e;
    m_pLastArea = ra;
  } else {
    // Goes back to the start of this read, or to the first block found if the stream held none, so
    // the same bytes are offered again.
    if (reads && total < size && e == 0) {
      m_pBlock = retryBlock;
      m_udwOffset = retryOffset;
      g_LogObject.PrintTrace("Audio data Read retry %d\n", total);
    }
    Discard(ra);
    *end = e;
  }

  if (e) {
    g_LogObject.PrintTrace("Read Size : %d \n", total);
    g_LogObject.PrintTrace("Audio-Stream End \n");
  } else if (status == 0 && m_udwOffset == kUsedUp && m_pBlock) {
    // A used-up block is released when its area is deleted: never hold on to it.
    CRawBlock* next = nullptr;
    // A failure is ignored and leaves the position as it is, because the result of the read is
    // already settled.
    if (m_pFIFO->GetNextAudioBlock(m_pBlock, &next) == 0) {
      m_pBlock = next;
      // Without a next block the stream holds none at all, and the following read asks the FIFO
      // with a null block.
      m_udwOffset = next ? 0 : kUsedUp;
      g_LogObject.PrintTrace("Next Audio data Read %08x %d\n", Ptr(m_pBlock), m_udwOffset);
    }
  }
  return status;
}

// Works like CAudioFIFOStream::Unread, on raw blocks. With pieces of 1000 and 1000 bytes and
// `keep` = 1200, the second piece is cut to 200 bytes and reading resumes after them.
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
    // Counts down from the tail, so pieces 0 to i - 1, which lie wholly within `keep`, are
    // untouched.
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
    // Makes the cut block current again even if the read had already moved on to a later one. A
    // piece that began at byte 600 of the buffer and keeps 200 bytes gives offset 800.
    m_pBlock = block;
    m_udwOffset = static_cast<uint32_t>(data - buffer) + r;
    return 0;
  }
  // Reached when no piece had to be cut: success if `keep` is the whole area, an error if it asks
  // for more than the area holds.
  if (keep == sum) return 0;
  return LogError(kErrAudioFIFOUnreadSize, "Size Error! (CAudioRawFIFOStream::Unread)\n");
}

// From here on the raw stream refuses with the same codes as CAudioFIFOStream, so a caller cannot
// tell the two audio streams apart by them.
int32_t CAudioRawFIFOStream::Write(CPluralArea*, uint16_t) {
  return Refuse(IsOpen(), kErrAudioFIFOWrite, kErrAudioFIFOWriteNotInit,
                "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Write)\n");
}

int32_t CAudioRawFIFOStream::Seek(uint32_t, uint32_t*) {
  return Refuse(IsOpen(), kErrAudioFIFOSeek, kErrAudioFIFOSeekNotInit,
                "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Seek)\n");
}

int32_t CAudioRawFIFOStream::Tell(uint32_t pos[2]) {
  pos[0] = pos[1] = 0;
  return Refuse(IsOpen(), kErrAudioFIFOTell, kErrAudioFIFOTellNotInit,
                "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Tell)\n");
}

int32_t CAudioRawFIFOStream::SetEndOfFile() {
  return Refuse(IsOpen(), kErrAudioFIFOSetEndOfFile, kErrAudioFIFOSetEndOfFileNotInit,
                "Not Initialized m_pFIFO! (CAudioRawFIFOStream::SetEndOfFile)\n");
}

int32_t CAudioRawFIFOStream::Flush() {
  return Refuse(IsOpen(), kErrAudioFIFOFlush, kErrAudioFIFOFlushNotInit,
                "Not Initialized m_pFIFO! (CAudioRawFIFOStream::Flush)\n");
}

int32_t CAudioRawFIFOStream::GetStreamSize(uint32_t size[2]) {
  size[0] = size[1] = 0;
  return Refuse(IsOpen(), kErrAudioFIFOGetStreamSize, kErrAudioFIFOGetStreamSizeNotInit,
                "Not Initialized m_pFIFO! (CAudioRawFIFOStream::GetStreamSize)\n");
}
