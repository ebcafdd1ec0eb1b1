#include "plexora/GatheredOutput.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "stream/CAllocArea.h"
#include "stream/CNFileStream.h"

namespace qv::plexora {

GatheredOutput::GatheredOutput(CStream* output, uint32_t bufferBytes) : m_pOutput(output) {
  m_buffer.resize(bufferBytes ? bufferBytes : 1);
}

int32_t GatheredOutput::Write(CPluralArea* area, uint16_t attribute) {
  if (attribute & kStreamWriteSwapBytes) return kErrFileStreamWrite;  // the multiplexer never asks for it
  uint32_t count = 0;
  if (int32_t rc = area->Register(&count); rc != 0) return rc;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t rc = area->Index(i, &data, &size); rc != 0) return rc;
    while (size > 0) {
      size_t n = std::min<size_t>(size, m_buffer.size() - m_used);
      std::memcpy(m_buffer.data() + m_used, data, n);
      m_used += n;
      data += n;
      size -= static_cast<uint32_t>(n);
      if (m_used == m_buffer.size()) {
        if (int32_t rc = FlushBuffered(); rc != 0) return rc;
      }
    }
  }
  delete area;
  return 0;
}

int32_t GatheredOutput::FlushBuffered() {
  if (m_used == 0) return 0;
  auto chunk = std::unique_ptr<CAllocArea>(new (std::nothrow) CAllocArea);
  if (!chunk) return kErrAllocAreaAlloc;
  if (int32_t rc = chunk->Open(static_cast<uint32_t>(m_used)); rc != 0) return rc;
  uint8_t* data = nullptr;
  uint32_t size = 0;
  if (int32_t rc = chunk->Index(0, &data, &size); rc != 0) return rc;
  std::memcpy(data, m_buffer.data(), m_used);
  if (int32_t rc = m_pOutput->Write(chunk.get(), 0); rc != 0) return rc;
  chunk.release();  // the output has deleted it
  m_used = 0;
  return 0;
}

int32_t GatheredOutput::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  return m_pOutput->Read(area, size, read, end);
}
int32_t GatheredOutput::Unread(CPluralArea* area, uint32_t keep) { return m_pOutput->Unread(area, keep); }
int32_t GatheredOutput::Seek(uint32_t method, uint32_t pos[2]) { return m_pOutput->Seek(method, pos); }
int32_t GatheredOutput::Tell(uint32_t pos[2]) { return m_pOutput->Tell(pos); }
int32_t GatheredOutput::SetEndOfFile() { return m_pOutput->SetEndOfFile(); }
int32_t GatheredOutput::Flush() { return m_pOutput->Flush(); }
int32_t GatheredOutput::GetStreamSize(uint32_t size[2]) { return m_pOutput->GetStreamSize(size); }

}  // namespace qv::plexora
