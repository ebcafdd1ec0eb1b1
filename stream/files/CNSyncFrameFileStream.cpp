#include "stream/files/CNSyncFrameFileStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <utility>

#include "stream/areas/CAllocArea.h"
#include "stream/files/AudioFileReading.h"
#include "stream/log/LogError.h"

namespace {

constexpr uint32_t kSearchBlock = 2048;

}  // namespace

namespace qv::stream {

int32_t CNSyncFrameFileStream::SeekTo(uint64_t pos) {
  uint32_t w[2];
  SplitWords(pos, w);
  return Seek(kStreamSeekBegin, w);
}

int32_t CNSyncFrameFileStream::ReadAheadAt(uint64_t at, SyncKind kind, std::vector<uint8_t>* bytes, uint32_t* got) {
  const uint32_t mode = m_fudwReadMode;
  m_fudwReadMode = kind == kSyncSwapped ? 1 : 0;
  *got = 0;
  uint32_t end = 0;
  int32_t status = SeekTo(at);
  if (status == 0) status = ReadFileBytes(bytes->data(), static_cast<uint32_t>(bytes->size()), got, &end);
  m_fudwReadMode = mode;
  return status;
}

int32_t CNSyncFrameFileStream::FindSync(bool modeKnown, SyncKind* kind, uint32_t* end) {
  *kind = kSyncNone;
  *end = 0;
  int32_t status = 0;
  uint64_t pos = Position(*this, &status);
  if (status != 0) return status;
  const bool plain = !modeKnown || m_fudwReadMode == 0;
  const bool swapped = !modeKnown || m_fudwReadMode == 1;
  uint8_t block[kSearchBlock];
  for (;;) {
    uint32_t got = 0;
    if (int32_t s = ReadExact(block, kSearchBlock, &got, end); s != 0) return s;
    bool rejected = false;
    for (uint32_t i = 0; i + 1 < got && !rejected; ++i) {
      const uint64_t at = pos + i;
      SyncKind found = kSyncNone;
      if (plain && IsPlainSync(block[i], block[i + 1])) {
        found = kSyncPlain;
      } else if (swapped && (at & 1) == 0 && IsSwappedSync(block[i], block[i + 1])) {
        found = kSyncSwapped;
      }
      if (found != kSyncNone) {
        bool confirmed = false;
        if (int32_t s = ConfirmSync(at, found, &confirmed); s != 0) return s;
        if (confirmed) {
          *kind = found;
          *end = 0;
          return SeekTo(at);
        }
        // A sync word by chance: the search goes on after it, from a fresh block.
        pos = at + 1;
        if (int32_t s = SeekTo(pos); s != 0) return s;
        *end = 0;
        rejected = true;
      }
    }
    if (rejected) continue;
    if (*end) return 0;
    // The last byte may be the first of a sync word that the next block completes.
    pos += got - 1;
    if (int32_t s = SeekTo(pos); s != 0) return s;
  }
}

int32_t CNSyncFrameFileStream::ReadFileBytes(uint8_t* dst, uint32_t n, uint32_t* got, uint32_t* end) {
  if (m_fudwReadMode == 0) return ReadExact(dst, n, got, end);
  // Swapped words: the byte delivered for position p is the file's byte p ^ 1, so whole words around the
  // range are read even where a read starts or ends inside one.
  *got = 0;
  *end = 0;
  int32_t status = 0;
  const uint64_t start = Position(*this, &status);
  if (status != 0) return status;
  const uint64_t first = start & ~uint64_t{1};
  const uint32_t span = static_cast<uint32_t>(((start + n + 1) & ~uint64_t{1}) - first);
  if (first != start) {
    if (int32_t s = SeekTo(first); s != 0) return s;
  }
  std::vector<uint8_t> words(span);
  uint32_t wordsRead = 0;
  if (int32_t s = ReadExact(words.data(), span, &wordsRead, end); s != 0) return s;
  SwapWords(words.data(), wordsRead & ~1u);
  const uint32_t lead = static_cast<uint32_t>(start - first);
  const uint32_t usable = (wordsRead & ~1u) > lead ? (wordsRead & ~1u) - lead : 0;
  *got = std::min(n, usable);
  if (*got > 0) std::memcpy(dst, words.data() + lead, *got);
  if (*got < n) *end = 1;
  if (first + wordsRead != start + *got) return SeekTo(start + *got);
  return 0;
}

int32_t CNSyncFrameFileStream::FrameSizeHere(uint32_t* size) {
  *size = m_wByteOfFrame > 0 ? static_cast<uint32_t>(m_wByteOfFrame) : 0;
  return 0;
}

int32_t CNSyncFrameFileStream::ReadRun(uint8_t* dst, uint32_t* done, uint32_t n, int16_t restBefore,
                                       uint32_t frameBytes, uint32_t* end) {
  int32_t status = 0;
  const uint64_t pos = Position(*this, &status);
  if (status != 0) return status;
  uint32_t got = 0;
  if (int32_t s = ReadFileBytes(dst + *done, n, &got, end); s != 0) return s;
  if (got > 0) m_runs.push_back(Run{*done, pos, got, restBefore, frameBytes});
  *done += got;
  return 0;
}

int32_t CNSyncFrameFileStream::ReadFrames(uint8_t* dst, uint32_t size, uint32_t* read, uint32_t* end) {
  *read = 0;
  *end = 0;
  if (m_wByteOfFrame < 1) return LogError(NullFrameCode(), "NULL Frame size\n");
  uint32_t done = 0;
  if (m_wRestOfFrame > 0) {
    const uint32_t n = std::min<uint32_t>(size, static_cast<uint32_t>(m_wRestOfFrame));
    const uint32_t before = done;
    if (int32_t s = ReadRun(dst, &done, n, m_wRestOfFrame, 0, end); s != 0) return s;
    m_wRestOfFrame = static_cast<int16_t>(m_wRestOfFrame - (done - before));
  }
  // Whole frames while they fit, then the first part of the next one; each frame is sized at its sync word.
  while (done < size && !*end) {
    SyncKind kind = kSyncNone;
    if (int32_t s = FindSync(true, &kind, end); s != 0) return s;
    if (kind == kSyncNone) break;
    uint32_t frame = 0;
    if (int32_t s = FrameSizeHere(&frame); s != 0) return s;
    if (frame < 1) return LogError(NullFrameCode(), "NULL Frame size\n");
    const uint32_t n = std::min(frame, size - done);
    const uint32_t before = done;
    if (int32_t s = ReadRun(dst, &done, n, 0, frame, end); s != 0) return s;
    m_wRestOfFrame = static_cast<int16_t>(frame - (done - before));
    if (n < frame) break;
  }
  *read = done;
  return 0;
}

int32_t CNSyncFrameFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  *area = nullptr;
  *read = 0;
  *end = 0;
  m_wRestOfFrameSaved = m_wRestOfFrame;
  if (m_wByteOfFrame == 0) {
    if (int32_t s = Prepare(); s != 0) return s;
  }
  auto buffer = std::make_unique<CAllocArea>();
  if (buffer->Open(size) != 0) return LogError(kErrAudioReaderAlloc, "Cannot alloc read buffer\n");
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  if (buffer->Index(0, &data, &capacity) != 0 || capacity < size)
    return LogError(kErrAudioReaderDataSize, "Data size failed\n");

  int32_t status = 0;
  const uint64_t start = Position(*this, &status);
  if (status != 0) return status;
  std::vector<Run> runs;
  std::swap(runs, m_runs);
  const int16_t restBefore = m_wRestOfFrame;
  uint32_t done = 0;
  status = ReadFrames(data, size, &done, end);
  if (status != 0) {
    // The reader keeps its state: the position and the frame count as they were before this Read.
    m_wRestOfFrame = restBefore;
    std::swap(runs, m_runs);
    (void)SeekTo(start);
    *end = 0;
    return status;
  }
  if (done < size) (void)buffer->SetSize(done);
  m_readStart = start;
  m_pLastArea = buffer.get();
  m_lastSize = done;
  *area = buffer.release();
  *read = done;
  return 0;
}

int32_t CNSyncFrameFileStream::Unread(CPluralArea* area, uint32_t keep) {
  if (!IsOpen()) return LogError(kErrFileStreamUnreadNotInit, "Not Initialized yet! (CNFileStream::Unread)\n");
  if (area == nullptr || area != m_pLastArea || keep > m_lastSize)
    return LogError(kErrFileStreamIllegalUnread, "Illegal unread area (CNFileStream::Unread)\n");
  if (keep == m_lastSize) return 0;
  // The run holding the first byte given back tells where that byte is in the file and how much of its
  // frame was still due.
  auto run = std::find_if(m_runs.begin(), m_runs.end(),
                          [keep](const Run& r) { return keep >= r.outStart && keep < r.outStart + r.length; });
  uint64_t pos = m_readStart;
  int16_t rest = m_wRestOfFrameSaved;
  if (run != m_runs.end()) {
    const uint32_t consumed = keep - run->outStart;
    pos = run->filePos + consumed;
    const int32_t due = run->restBefore > 0 ? run->restBefore : static_cast<int32_t>(run->frameBytes);
    rest = consumed == 0 ? run->restBefore : static_cast<int16_t>(due - static_cast<int32_t>(consumed));
    run->length = consumed;
    m_runs.erase(consumed == 0 ? run : run + 1, m_runs.end());
  }
  if (int32_t s = SeekTo(pos); s != 0) return s;
  if (int32_t s = static_cast<CAllocArea*>(area)->SetSize(keep); s != 0) return s;
  m_wRestOfFrame = rest;
  m_lastSize = keep;
  return 0;
}

int32_t CNSyncFrameFileStream::ReadFirstHeader(uint8_t* header, int16_t size) {
  SyncKind kind = kSyncNone;
  uint32_t end = 0;
  if (int32_t s = FindSync(false, &kind, &end); s != 0) return s;
  if (kind == kSyncNone)
    return LogError(kErrAudioReaderNoSync, "Invalid data format (cannot find key)\n");
  m_fudwReadMode = kind == kSyncSwapped ? 1 : 0;
  uint32_t got = 0;
  if (int32_t s = ReadFileBytes(header, static_cast<uint32_t>(size), &got, &end); s != 0) return s;
  if (got < static_cast<uint32_t>(size))
    return LogError(kErrAudioReaderNoHeader, "Invalid data format (cannot read fscod)\n");
  return 0;
}

void CNSyncFrameFileStream::TraceHeader(uint32_t fscod, uint32_t frmsizecod) const {
  const int32_t bytes = m_wByteOfFrame;
  g_LogObject.PrintTrace("fscod = 0x%02X\n", fscod);
  g_LogObject.PrintTrace("frmsizecod = 0x%04X\n", frmsizecod);
  g_LogObject.PrintTrace("*pwByteOfFrame = %d\n", bytes);
  g_LogObject.PrintTrace("*pfudwReadMode = %d\n", m_fudwReadMode);
}

}  // namespace qv::stream
