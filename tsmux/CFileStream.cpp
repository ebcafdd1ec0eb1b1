#include "tsmux/CFileStream.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <new>

#include "platform/sys/LastError.h"
#include "stream/areas/CAllocArea.h"
#include "stream/files/CRingBuffer.h"
#include "stream/log/LogError.h"

using qv::stream::JoinWords;
using qv::stream::LogError;
using qv::stream::SplitWords;

namespace {

void Warn(const char* line) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning(line);
}

}  // namespace

int32_t CFileStream::Open(int32_t descriptor, uint32_t mode, uint32_t attribute) {
  if (IsOpen()) return LogError(kErrFileStreamAlreadyOpen, "Allready initialized (CFileStream::Open)\n");
  m_iDescriptor = descriptor;
  m_udwMode = mode;
  m_udwAttribute = attribute;
  m_Position = 0;
  ForgetLastRead();
  return 0;
}

int32_t CFileStream::Close() {
  m_iDescriptor = -1;
  ForgetLastRead();
  return 0;
}

int32_t CFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  *area = nullptr;
  *read = 0;
  *end = 0;
  if (!IsOpen()) return LogError(kErrFileStreamReadNotInit, "Not Initialized yet! (CFileStream::Read)\n");
  auto buffer = std::unique_ptr<CAllocArea>(new (std::nothrow) CAllocArea);
  if (!buffer) return LogError(kErrAllocAreaAlloc, "Cannot Alloc CAllocArea [size : %d] \n", size);
  if (int32_t s = buffer->Open(size); s != 0) return s;
  uint8_t* data = nullptr;
  uint32_t room = 0;
  if (int32_t s = buffer->Index(0, &data, &room); s != 0) return s;

  uint32_t done = 0;
  while (done < size) {
    ssize_t n = ::read(m_iDescriptor, data + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      qv::sys::SetLastErrorFromErrno();
      return LogError(kErrFileStreamRead, "Failed in File-Read! (CFileStream::Read)\n");
    }
    if (n == 0) break;  // the end of the file; a pipe's short reads are gathered until the size or its end
    done += static_cast<uint32_t>(n);
  }
  if (done < size) {
    *end = 1;
    if (int32_t s = buffer->SetSize(done); s != 0) return s;
  }
  if (int32_t s = CRingBuffer::AllocArea(data, done, Swaps(0) ? 1 : 0); s != 0) return s;
  m_Position += done;
  m_pLastReadArea = buffer.get();
  m_dwLastReadSize = static_cast<int32_t>(done);
  *read = done;
  *area = buffer.release();
  return 0;
}

int32_t CFileStream::Unread(CPluralArea* area, uint32_t keep) {
  if (!IsOpen()) return LogError(kErrFileStreamUnreadNotInit, "Not Initialized yet! (CFileStream::Unread)\n");
  if (area == nullptr || area != m_pLastReadArea || keep > static_cast<uint32_t>(m_dwLastReadSize))
    return LogError(kErrFileStreamIllegalUnread, "Illegal unread area (CFileStream::Unread)\n");
  uint32_t back = static_cast<uint32_t>(m_dwLastReadSize) - keep;
  if (int32_t s = static_cast<CAllocArea*>(area)->SetSize(keep); s != 0) return s;
  if (back > 0) {
    // the descriptor moves back too, so that the next Read gives the bytes not kept again
    if (::lseek(m_iDescriptor, -static_cast<off_t>(back), SEEK_CUR) < 0) {
      qv::sys::SetLastErrorFromErrno();
      g_LogObject.PrintError("# Error: %d : ", 0);
      g_LogObject.PrintError("Failed in File-Seek! (CNFileStream::Seek)\n");
      return kErrFileStreamIllegalSeek;
    }
    m_Position -= back;
  }
  m_dwLastReadSize = static_cast<int32_t>(keep);
  return 0;
}

int32_t CFileStream::Write(CPluralArea* area, uint16_t attribute) {
  if (!IsOpen()) return LogError(kErrFileStreamWriteNotInit, "Not Initialized yet! (CFileStream::Write)\n");
  ForgetLastRead();
  uint32_t count = 0;
  if (int32_t s = area->Register(&count); s != 0)
    return LogError(s, "Failed in CPluralArea-Read! (CFileStream::Write)\n");
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = area->Index(i, &data, &size); s != 0)
      return LogError(s, "Failed in CPluralArea-Read! (CFileStream::Write)\n");
    if (int32_t s = CRingBuffer::AllocArea(data, size, Swaps(attribute) ? 1 : 0); s != 0) return s;
    ssize_t n;
    do n = ::write(m_iDescriptor, data, size);
    while (n < 0 && errno == EINTR);
    if (n < 0) qv::sys::SetLastErrorFromErrno();
    if (n != static_cast<ssize_t>(size))
      return LogError(kErrFileStreamWrite, "Failed in File-Write! (CFileStream::Write)\n");
    m_Position += size;
  }
  delete area;
  return 0;
}

int32_t CFileStream::Seek(uint32_t method, uint32_t pos[2]) {
  if (!IsOpen()) return LogError(kErrFileStreamSeekNotInit, "Not Initialized yet! (CFileStream::Seek)\n");
  ForgetLastRead();
  int whence = method == 1 ? SEEK_CUR : method == 2 ? SEEK_END : SEEK_SET;
  off_t result = ::lseek(m_iDescriptor, static_cast<off_t>(JoinWords(pos)), whence);
  if (result < 0) {
    qv::sys::SetLastErrorFromErrno();
    g_LogObject.PrintError("# Error: %d : ", 0);
    g_LogObject.PrintError("Failed in File-Seek! (CNFileStream::Seek)\n");
    return kErrFileStreamIllegalSeek;
  }
  m_Position = static_cast<uint64_t>(result);
  SplitWords(m_Position, pos);
  return 0;
}

int32_t CFileStream::Tell(uint32_t pos[2]) {
  if (!IsOpen()) return LogError(kErrFileStreamTellNotInit, "Not Initialized yet! (CFileStream::Tell)\n");
  off_t result = ::lseek(m_iDescriptor, 0, SEEK_CUR);
  if (result < 0) {
    // a pipe has no position; the bytes passed through stay the answer
    qv::sys::SetLastErrorFromErrno();
    g_LogObject.PrintError("# Error: %d : ", 0);
    g_LogObject.PrintError("Failed in File-Access! (CNFileStream::Tell)\n");
    SplitWords(m_Position, pos);
    return kErrFileStreamTellFailed;
  }
  m_Position = static_cast<uint64_t>(result);
  SplitWords(m_Position, pos);
  return 0;
}

int32_t CFileStream::SetEndOfFile() {
  if (!IsOpen())
    return LogError(kErrFileStreamSetEndOfFileNotInit, "Not Initialized yet! (CFileStream::SetEndOfFile)\n");
  Warn("Not Support 'SetEndOfFile()' in CFileStream \n");
  return 0;
}

int32_t CFileStream::Flush() {
  if (!IsOpen()) return LogError(kErrFileStreamFlushNotInit, "Not Initialized yet! (CFileStream::Flush)\n");
  if (::fsync(m_iDescriptor) != 0) {
    qv::sys::SetLastErrorFromErrno();
    return LogError(-1, "Failed in Buffer-Flush! (CFileStream::Flush)\n");
  }
  return 0;
}

int32_t CFileStream::GetStreamSize(uint32_t size[2]) {
  if (!IsOpen())
    return LogError(kErrFileStreamGetStreamSizeNotInit, "Not Initialized yet! (CFileStream::GetStreamSize)\n");
  if (m_udwMode == kFileStreamReadMode) {
    Warn("Not Support 'SetEndOfFile()' in Read-Mode(CFileStream) \n");
    return 0;
  }
  SplitWords(m_Position, size);
  return 0;
}
