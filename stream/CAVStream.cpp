#include "stream/CAVStream.h"

#include "stream/log/LogError.h"

using qv::stream::LogError;

int32_t CAVStream::Open(CStream* stream, qv::stream::OutputRequestQueue* queue) {
  if (m_pStream) return LogError(kErrAVStreamAlreadyOpen, "Already Opened! (CAVStream::Open)\n");
  m_pStream = stream;
  m_pQueue = queue;
  return 0;
}

void CAVStream::Close() {
  m_pStream = nullptr;
  m_pQueue = nullptr;
}

int32_t CAVStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  if (!m_pStream) {
    *area = nullptr;
    *read = 0;
    *end = 0;
    return LogError(kErrAVStreamReadNotInit, "Not Initialized yet! (CAVStream::Read)\n");
  }
  return m_pStream->Read(area, size, read, end);
}

int32_t CAVStream::ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) {
  // Not opened: the plain read's text, as the frame read stands in for it.
  if (!m_pStream) return LogError(kErrAVStreamReadNotInit, "Not Initialized yet! (CAVStream::Read)\n");
  return m_pStream->ReadFrames(area, size, frames, end);
}

int32_t CAVStream::Unread(CPluralArea* area, uint32_t keep) {
  if (!m_pStream) return LogError(kErrAVStreamUnreadNotInit, "Not Initialized yet! (CAVStream::Unread)\n");
  return m_pStream->Unread(area, keep);
}

int32_t CAVStream::Write(CPluralArea* area, uint32_t attribute) {
  if (!m_pStream) return LogError(kErrAVStreamWriteNotInit, "Not Initialized yet! (CAVStream::Write)\n");
  const auto low = static_cast<uint16_t>(attribute);
  if (m_pQueue) return m_pQueue->Add(m_pStream, area, low);
  return m_pStream->Write(area, low);
}

int32_t CAVStream::Seek(uint32_t method, uint32_t pos[2]) {
  if (!m_pStream) return LogError(kErrAVStreamSeekNotInit, "Not Initialized yet! (CAVStream::Seek)\n");
  return m_pStream->Seek(method, pos);
}

int32_t CAVStream::Tell(uint32_t pos[2]) {
  if (!m_pStream) {
    pos[0] = pos[1] = 0;
    return LogError(kErrAVStreamTellNotInit, "Not Initialized yet! (CAVStream::Tell)\n");
  }
  return m_pStream->Tell(pos);
}

int32_t CAVStream::SetEndOfFile() {
  if (!m_pStream) return LogError(kErrAVStreamSetEndOfFileNotInit, "Not Initialized yet! (CAVStream::SetEndOfFile)\n");
  return m_pStream->SetEndOfFile();
}

int32_t CAVStream::Flush() {
  if (!m_pStream) return LogError(kErrAVStreamFlushNotInit, "Not Initialized yet! (CAVStream::Flush)\n");
  return m_pStream->Flush();
}

int32_t CAVStream::GetStreamSize(uint32_t size[2]) {
  if (!m_pStream) {
    size[0] = size[1] = 0;
    return LogError(kErrAVStreamGetStreamSizeNotInit, "Not Initialized yet! (CAVStream::GetStreamSize)\n");
  }
  return m_pStream->GetStreamSize(size);
}
