#include "stream/files/CCallbackStream.h"

#include <utility>

#include "stream/log/LogError.h"

using qv::stream::LogError;

int32_t CCallbackStream::Open(HEOBJ handle, qvOutputCallback callback, uint16_t streamType) {
  m_hObj = handle;
  m_pCallback = callback;
  m_fuwStreamType = streamType;
  m_udwBytesWritten = 0;
  return 0;
}

int32_t CCallbackStream::Close() {
  m_hObj = nullptr;
  return 0;
}

int32_t CCallbackStream::Read(CPluralArea** area, uint32_t, uint32_t* read, uint32_t* end) {
  if (!IsOpen()) {
    *area = nullptr;
    *read = 0;
    *end = 0;
    return LogError(kErrCallbackReadNotInit, "Not initialize CCallbackStream::Read\n");
  }
  return 0;
}

int32_t CCallbackStream::Unread(CPluralArea*, uint32_t) {
  if (!IsOpen()) return LogError(kErrCallbackUnreadNotInit, "Not initialize CCallbackStream::Unread\n");
  return 0;
}

int32_t CCallbackStream::Write(CPluralArea* area, uint16_t attribute) {
  if (!IsOpen()) return LogError(kErrCallbackWriteNotInit, "Not initialize CCallbackStream::Write\n");
  uint32_t count = 0;
  if (area->Register(&count) != 0)
    return LogError(kErrCallbackWriteRegister, "Not get number of area CCallbackStream::Write\n");
  int32_t result = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = area->Index(i, &data, &size); s != 0) return s;
    if (attribute & kStreamWriteSwapBytes) {
      if (size % 2) return LogError(kErrCallbackSwapOddSize, "Odd size for byte swap CCallbackStream::Write\n");
      // In place: the area's memory is the only copy, and no other output reads it (one output per medium).
      for (uint32_t k = 0; k < size; k += 2) std::swap(data[k], data[k + 1]);
    }
    result = m_pCallback(m_hObj, m_fuwStreamType, data, size);
    if (result < 0) return result;
    m_udwBytesWritten += size;
  }
  delete area;
  return result;
}

int32_t CCallbackStream::Seek(uint32_t, uint32_t*) {
  if (!IsOpen()) return LogError(kErrCallbackSeekNotInit, "Not initialize CCallbackStream::Seek\n");
  return 0;
}

int32_t CCallbackStream::Tell(uint32_t pos[2]) {
  pos[0] = pos[1] = 0;
  if (!IsOpen()) return LogError(kErrCallbackTellNotInit, "Not initialize CCallbackStream::Tell\n");
  return 0;
}

int32_t CCallbackStream::SetEndOfFile() {
  if (!IsOpen()) return LogError(kErrCallbackSetEndOfFileNotInit, "Not initialize CCallbackStream::SetEndOfFile\n");
  return 0;
}

int32_t CCallbackStream::Flush() {
  if (!IsOpen()) return LogError(kErrCallbackFlushNotInit, "Not initialize CCallbackStream::Flush\n");
  return 0;
}

int32_t CCallbackStream::GetStreamSize(uint32_t size[2]) {
  if (!IsOpen()) {
    size[0] = size[1] = 0;
    return LogError(kErrCallbackGetStreamSizeNotInit, "Not initialize CCallbackStream::GetStreamSize\n");
  }
  qv::stream::SplitWords(m_udwBytesWritten, size);
  return 0;
}
