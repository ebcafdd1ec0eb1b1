#include "stream/files/CNFileStream.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>
#include <new>

#include "stream/areas/CAllocArea.h"
#include "stream/files/CRingBuffer.h"
#include "stream/files/qvmanFile.h"
#include "stream/log/LogError.h"

using qv::stream::JoinWords;
using qv::stream::LogError;
using qv::stream::SplitWords;

namespace {

constexpr uint64_t kUnsplitPartSize = 0x7FFFFFFF00000000ull;  // what a part size of 0 stands for
// Large enough that the file module's call per block costs nothing against the bytes it moves.
constexpr uint32_t kReadAheadSize = 256 * 1024;
constexpr uint32_t kStageSize = 256 * 1024;

}  // namespace

CNFileStream::CNFileStream() = default;

CNFileStream::~CNFileStream() { Close(); }

int32_t CNFileStream::SetFileName(const char* name) {
  size_t length = std::strlen(name);
  if (length > kFileStreamMaxName) return kErrFileStreamNameTooLong;  // refused without a line, as ever
  std::memcpy(m_szFileGroupName, name, length + 1);
  m_pszFileExtName = m_szFileGroupName + length;
  // The extension is what follows the last dot of the last path component; both separators end the search,
  // so a dot in a directory name ("d:/out.v1/clip") is not taken for one.
  for (size_t i = length; i-- > 0;) {
    char c = m_szFileGroupName[i];
    if (c == '.') {
      m_szFileGroupName[i] = '\0';
      m_pszFileExtName = m_szFileGroupName + i + 1;
      break;
    }
    if (c == '\\' || c == '/') break;
  }
  g_LogObject.PrintTrace("m_szFileGroupName %s\n", static_cast<const char*>(m_szFileGroupName));
  g_LogObject.PrintTrace("m_pszFileExtName %s\n", static_cast<const char*>(m_pszFileExtName));
  return 0;
}

int32_t CNFileStream::FormatPartName(uint32_t part, std::string* out) const {
  std::string name = m_szFileGroupName;
  if (part >= 2) name += std::to_string(part);
  // No trailing dot without an extension: Linux, unlike Windows, would keep it in the file name.
  if (*m_pszFileExtName) {
    name += '.';
    name += m_pszFileExtName;
  }
  if (name.size() > kFileStreamMaxName) {
    out->clear();
    return kErrFileStreamNameTooLong;
  }
  *out = std::move(name);
  return 0;
}

int32_t CNFileStream::OpenPart(uint32_t* handle, uint32_t part) {
  std::string name;
  if (FormatPartName(part, &name) != 0)
    return LogError(kErrFileStreamNameTooLong, "Open File %s\n", static_cast<const char*>(m_szFileGroupName));
  if (qvmanFOpen(handle, name.c_str(), m_udwOpenMode) != 0)
    return LogError(kErrFileStreamOpenPart, "Open File %s\n", name.c_str());
  return 0;
}

int32_t CNFileStream::PartExists(uint32_t* found, uint32_t part) {
  *found = 0;
  std::string name;
  if (int32_t s = FormatPartName(part, &name); s != 0) return s;
  return qvmanFOpen(found, name.c_str(), QVMANF_EXIST);
}

int32_t CNFileStream::Open(const char* name, const uint32_t partSize[2], uint32_t openMode, uint32_t attribute) {
  if (IsOpen()) return LogError(kErrFileStreamAlreadyOpen, "Allready initialized (CNFileStream::Open)\n");
  if (int32_t s = SetFileName(name); s != 0) return s;
  m_udwOpenMode = openMode;
  m_udwAttribute = attribute;
  m_PartPos = 0;
  m_osPos = 0;
  m_udwPartNo = 1;
  ForgetLastRead();
  DropReadAhead();
  m_stageLen = 0;
  uint32_t handle = 0;
  if (int32_t s = OpenPart(&handle, 1); s != 0) return s;
  m_hFile = handle;
  uint64_t size = JoinWords(partSize);
  m_PartSize = size == 0 ? kUnsplitPartSize : size;
  return 0;
}

int32_t CNFileStream::Close() {
  if (IsOpen()) {
    (void)CommitStaged();  // a failure has been logged; Close reports none
    (void)qvmanFClose(m_hFile);  // a failure is logged by the file module and changes nothing here
    m_hFile = 0;
  }
  ForgetLastRead();
  DropReadAhead();
  m_stageLen = 0;
  return 0;
}

int32_t CNFileStream::SyncHandle() {
  if (m_osPos == m_PartPos) return 0;
  uint32_t where[2];
  SplitWords(m_PartPos, where);
  if (int32_t s = qvmanFSeek(m_hFile, 0, where); s != 0)
    return LogError(s, "Failed in File-Seek! (CNFileStream::Seek)\n");
  m_osPos = m_PartPos;
  return 0;
}

int32_t CNFileStream::SetCurrentFile(uint32_t part, const uint32_t pos[2]) {
  uint32_t handle = 0;
  if (int32_t s = OpenPart(&handle, part); s != 0) return LogError(s, "Open file(CNFileStream::SetCurrentFile)\n");
  uint32_t where[2] = {pos[0], pos[1]};
  if (int32_t s = qvmanFSeek(handle, 0, where); s != 0) {
    (void)qvmanFClose(handle);
    return LogError(s, "Seek file(CNFileStream::SetCurrentFile)\n");
  }
  (void)qvmanFClose(m_hFile);
  m_hFile = handle;
  m_udwPartNo = part;
  m_osPos = JoinWords(pos);
  DropReadAhead();
  return 0;
}

int32_t CNFileStream::ReadInto(uint8_t* dst, uint32_t size, uint32_t* got, uint32_t* end) {
  *got = 0;
  *end = 0;
  if (int32_t s = CommitStaged(); s != 0) return s;
  // Without the block (no memory) an input stream reads straight from the file.
  if (ReadsAhead() && !m_pCache) m_pCache.reset(new (std::nothrow) uint8_t[kReadAheadSize]);
  uint32_t total = 0;
  bool ended = false;
  while (total < size) {
    uint64_t room = m_PartSize - m_PartPos;
    uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(size - total, room));
    if (chunk > 0) {
      uint32_t n = 0;
      bool shortRead = false;
      if (m_PartPos >= m_cachePos && m_PartPos < m_cachePos + m_cacheLen) {
        n = static_cast<uint32_t>(std::min<uint64_t>(chunk, m_cachePos + m_cacheLen - m_PartPos));
        std::memcpy(dst + total, m_pCache.get() + (m_PartPos - m_cachePos), n);
      } else {
        if (int32_t s = SyncHandle(); s != 0) return s;
        const bool direct = !m_pCache || chunk >= kReadAheadSize;
        uint8_t* into = direct ? dst + total : m_pCache.get();
        const uint32_t want = direct ? chunk : static_cast<uint32_t>(std::min<uint64_t>(kReadAheadSize, room));
        uint32_t len = 0;
        if (qvmanFRead(m_hFile, into, want, &len, direct ? size - total : kReadAheadSize) != 0)
          return LogError(kErrFileStreamRead, "Failed in File-Read! (CNFileStream::Read)\n");
        m_osPos += len;
        if (!direct) {
          m_cachePos = m_PartPos;
          m_cacheLen = len;
        }
        n = std::min(chunk, len);
        if (!direct && n > 0) std::memcpy(dst + total, m_pCache.get(), n);
        // As a read of just the chunk would have come back short: the file ends inside it.
        shortRead = len < chunk;
      }
      m_PartPos += n;
      total += n;
      if (shortRead) {
        ended = true;
        break;
      }
    }
    if (m_PartPos >= m_PartSize) {
      uint32_t found = 0;
      if (PartExists(&found, m_udwPartNo + 1) != 0) {
        std::string next;
        (void)FormatPartName(m_udwPartNo + 1, &next);
        return LogError(kErrFileStreamPartCheck, "File check error%s\n", next.c_str());
      }
      if (!found) {
        ended = true;
        break;
      }
      const uint32_t start[2] = {0, 0};
      if (int32_t s = SetCurrentFile(m_udwPartNo + 1, start); s != 0) return s;
      m_PartPos = 0;
    }
  }
  if (int32_t s = CRingBuffer::AllocArea(dst, total, static_cast<uint8_t>(m_udwAttribute)); s != 0) return s;
  *got = total;
  *end = ended ? 1 : 0;
  return 0;
}

int32_t CNFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  *area = nullptr;
  *read = 0;
  *end = 0;
  if (!IsOpen()) return LogError(kErrFileStreamReadNotInit, "Not Initialized yet! (CNFileStream::Read)\n");
  auto buffer = std::make_unique<CAllocArea>();
  if (int32_t s = buffer->Open(size); s != 0) return s;
  uint8_t* data = nullptr;
  uint32_t capacity = 0;
  if (int32_t s = buffer->Index(0, &data, &capacity); s != 0) return s;
  uint32_t total = 0;
  uint32_t ended = 0;
  if (int32_t s = ReadInto(data, size, &total, &ended); s != 0) return s;
  if (int32_t s = buffer->SetSize(total); s != 0) return s;
  *area = buffer.release();
  *read = total;
  *end = ended;
  m_pLastReadArea = *area;
  m_dwLastReadSize = static_cast<int32_t>(total);
  return 0;
}

int32_t CNFileStream::Unread(CPluralArea* area, uint32_t keep) {
  if (!IsOpen()) return LogError(kErrFileStreamUnreadNotInit, "Not Initialized yet! (CNFileStream::Unread)\n");
  if (area == nullptr || area != m_pLastReadArea || keep > static_cast<uint32_t>(m_dwLastReadSize))
    return LogError(kErrFileStreamIllegalUnread, "Illegal unread area (CNFileStream::Unread)\n");
  uint32_t back = static_cast<uint32_t>(m_dwLastReadSize) - keep;
  if (int32_t s = static_cast<CAllocArea*>(area)->SetSize(keep); s != 0) return s;
  if (back > 0) {
    uint32_t pos[2];
    SplitWords(static_cast<uint64_t>(-static_cast<int64_t>(back)), pos);
    // Seek forgets the last read area; the same area may be unread again with a smaller keep.
    if (int32_t s = Seek(kStreamSeekCurrent, pos); s != 0) return s;
    m_pLastReadArea = area;
  }
  m_dwLastReadSize = static_cast<int32_t>(keep);
  return 0;
}

int32_t CNFileStream::WriteBytes(const uint8_t* data, uint32_t size) {
  if (int32_t s = SyncHandle(); s != 0) return s;
  uint32_t done = 0;
  while (done < size) {
    uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(size - done, m_PartSize - m_PartPos));
    uint32_t written = 0;
    const bool ok = qvmanFWrite(m_hFile, data + done, chunk, &written) == 0 && written == chunk;
    m_bytesWritten.fetch_add(written, std::memory_order_relaxed);
    if (!ok) return LogError(kErrFileStreamWrite, "Failed in File-Write! (CNFileStream::Write)\n");
    done += written;
    m_PartPos += written;
    m_osPos += written;
    if (m_PartPos >= m_PartSize) {
      // The next part is made as soon as this one is full.
      const uint32_t start[2] = {0, 0};
      if (int32_t s = SetCurrentFile(m_udwPartNo + 1, start); s != 0) return s;
      m_PartPos = 0;
    }
  }
  return 0;
}

int32_t CNFileStream::Write(CPluralArea* area, uint16_t attribute) {
  if (!IsOpen()) return LogError(kErrFileStreamWriteNotInit, "Not Initialized yet! (CNFileStream::Write)\n");
  ForgetLastRead();
  DropReadAhead();
  if (int32_t s = CommitStaged(); s != 0) return s;
  uint32_t count = 0;
  if (int32_t s = area->Register(&count); s != 0)
    return LogError(s, "Failed in CPluralArea-Read! (CNFileStream::Write)\n");
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = area->Index(i, &data, &size); s != 0)
      return LogError(s, "Failed in CPluralArea-Read! (CNFileStream::Write)\n");
    if (int32_t s = CRingBuffer::AllocArea(data, size, static_cast<uint8_t>(attribute)); s != 0) return s;
    if (int32_t s = WriteBytes(data, size); s != 0) return s;
  }
  delete area;
  return 0;
}

int32_t CNFileStream::WriteStaged(CPluralArea* area, uint16_t attribute) {
  if (!IsOpen()) return LogError(kErrFileStreamWriteNotInit, "Not Initialized yet! (CNFileStream::Write)\n");
  ForgetLastRead();
  DropReadAhead();
  if (!m_pStage) m_pStage.reset(new (std::nothrow) uint8_t[kStageSize]);
  if (!m_pStage) return Write(area, attribute);  // no memory to stage in: write at once
  uint32_t count = 0;
  if (int32_t s = area->Register(&count); s != 0)
    return LogError(s, "Failed in CPluralArea-Read! (CNFileStream::Write)\n");
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = area->Index(i, &data, &size); s != 0)
      return LogError(s, "Failed in CPluralArea-Read! (CNFileStream::Write)\n");
    if (int32_t s = CRingBuffer::AllocArea(data, size, static_cast<uint8_t>(attribute)); s != 0) return s;
    if (size > kStageSize - m_stageLen) {
      if (int32_t s = CommitStaged(); s != 0) return s;
    }
    if (size >= kStageSize) {
      if (int32_t s = WriteBytes(data, size); s != 0) return s;
    } else if (size > 0) {
      std::memcpy(m_pStage.get() + m_stageLen, data, size);
      m_stageLen += size;
    }
  }
  delete area;
  return 0;
}

int32_t CNFileStream::CommitStaged() {
  if (m_stageLen == 0) return 0;
  const uint32_t n = m_stageLen;
  m_stageLen = 0;
  return WriteBytes(m_pStage.get(), n);
}

int32_t CNFileStream::Seek(uint32_t method, uint32_t pos[2]) {
  if (!IsOpen()) return LogError(kErrFileStreamSeekNotInit, "Not Initialized yet! (CNFileStream::Seek)\n");
  ForgetLastRead();
  if (int32_t s = CommitStaged(); s != 0) return s;
  int64_t target = static_cast<int64_t>(JoinWords(pos));
  if (method == kStreamSeekCurrent) {
    target += static_cast<int64_t>(LogicalPosition());
  } else if (method == kStreamSeekEnd) {
    uint32_t size[2];
    if (GetStreamSize(size) != 0)
      return LogError(kErrFileStreamIllegalSeek, "Illegal seek : can not get stream size\n");
    target += static_cast<int64_t>(JoinWords(size));
  }
  // A target before the start is refused here rather than handed to part 1 as a negative offset.
  if (target < 0) return LogError(kErrFileStreamIllegalSeek, "Illegal seek position\n");
  uint64_t part = static_cast<uint64_t>(target) / m_PartSize + 1;
  uint64_t offset = static_cast<uint64_t>(target) - (part - 1) * m_PartSize;
  if (part > UINT32_MAX) return LogError(kErrFileStreamIllegalSeek, "Illegal seek position\n");
  uint32_t where[2];
  SplitWords(offset, where);
  if (part == m_udwPartNo && ReadsAhead()) {
    // The handle follows when the file is read again.
  } else if (part == m_udwPartNo) {
    if (int32_t s = qvmanFSeek(m_hFile, 0, where); s != 0)
      return LogError(s, "Failed in File-Seek! (CNFileStream::Seek)\n");
    m_osPos = offset;
  } else if (int32_t s = SetCurrentFile(static_cast<uint32_t>(part), where); s != 0) {
    return s;
  }
  m_PartPos = offset;
  return 0;
}

int32_t CNFileStream::Tell(uint32_t pos[2]) {
  pos[0] = pos[1] = 0;
  if (!IsOpen()) return LogError(kErrFileStreamTellNotInit, "Not Initialized yet! (CNFileStream::Tell)\n");
  if (int32_t s = CommitStaged(); s != 0) return s;
  SplitWords(LogicalPosition(), pos);
  return 0;
}

int32_t CNFileStream::SetEndOfFile() {
  if (!IsOpen())
    return LogError(kErrFileStreamSetEndOfFileNotInit, "Not Initialized yet! (CNFileStream::SetEndOfFile)\n");
  ForgetLastRead();
  DropReadAhead();
  if (int32_t s = CommitStaged(); s != 0) return s;
  if (int32_t s = SyncHandle(); s != 0) return s;
  if (int32_t s = qvmanFSetEOF(m_hFile); s != 0)
    return LogError(s, "Failed in SetEndOfFile! (CNFileStream::SetEndOfFile)\n");
  return 0;
}

int32_t CNFileStream::Flush() {
  if (!IsOpen()) return LogError(kErrFileStreamFlushNotInit, "Not Initialized yet! (CNFileStream::Flush)\n");
  if (int32_t s = CommitStaged(); s != 0) return s;
  if (int32_t s = qvmanFFlush(m_hFile); s != 0)
    return LogError(s, "Failed in Buffer-Flush! (CNFileStream::Flush)\n");
  return 0;
}

int32_t CNFileStream::GetStreamSize(uint32_t size[2]) {
  size[0] = size[1] = 0;
  if (!IsOpen())
    return LogError(kErrFileStreamGetStreamSizeNotInit, "Not Initialized yet! (CNFileStream::GetStreamSize)\n");
  if (int32_t s = CommitStaged(); s != 0) return s;
  uint32_t n = m_udwPartNo;
  uint32_t words[2];
  if (int32_t s = qvmanFGetSize(m_hFile, words); s != 0)
    return LogError(s, "Failed in GetStreamSize! (CNFileStream::GetStreamSize)\n");
  uint64_t last = JoinWords(words);
  while (last == m_PartSize) {
    uint32_t found = 0;
    if (int32_t s = PartExists(&found, n + 1); s != 0)
      return LogError(s, "Exist File Check (CNFileStream::GetStreamSize)\n");
    if (!found) break;
    std::string name;
    (void)FormatPartName(n + 1, &name);  // PartExists has checked that it fits
    uint32_t handle = 0;
    if (int32_t s = qvmanFOpen(&handle, name.c_str(), kFileStreamInput); s != 0)
      return LogError(s, "File Open (CNFileStream::GetStreamSize)\n");
    int32_t sized = qvmanFGetSize(handle, words);
    int32_t closed = qvmanFClose(handle);
    if (sized != 0) return LogError(sized, "Failed in GetStreamSize! (CNFileStream::GetStreamSize)\n");
    if (closed != 0) return LogError(closed, "File Close (CNFileStream::GetStreamSize)\n");
    last = JoinWords(words);
    ++n;
  }
  SplitWords((uint64_t{n} - 1) * m_PartSize + last, size);
  return 0;
}

int32_t CNFileStream::ReadExact(uint8_t* dst, uint32_t n, uint32_t* got, uint32_t* end) {
  *got = 0;
  *end = 0;
  if (!IsOpen()) return LogError(kErrFileStreamReadNotInit, "Not Initialized yet! (CNFileStream::Read)\n");
  // Straight into the caller's buffer: no area to allocate and copy from, and none is left to unread.
  int32_t s = ReadInto(dst, n, got, end);
  ForgetLastRead();
  if (s != 0) return s;
  if (*got < n && !*end) return LogError(kErrFileStreamLackOfData, "Lack of data\n");
  return 0;
}

int32_t CNFileStream::ReadToBuffer(uint8_t* dst, int16_t size, uint32_t* end, uint16_t attribute, uint32_t* read) {
  assert(size >= 0);
  uint32_t got = 0;
  if (read) *read = 0;
  if (int32_t s = ReadExact(dst, static_cast<uint32_t>(size), &got, end); s != 0) return s;
  if (read) *read = got;
  if (attribute & 1) {
    for (int32_t i = 0; i + 1 < size; i += 2) std::swap(dst[i], dst[i + 1]);
  }
  return 0;
}
