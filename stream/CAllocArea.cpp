#include "stream/CAllocArea.h"

#include <cstring>
#include <new>

#include "stream/LogError.h"

using qv::stream::LogError;

int32_t CAllocArea::Open(uint32_t size) {
  if (m_pBuffer) return LogError(kErrAllocAreaOpenTwice, "Open twice CAllocArea\n");
  // One byte at least, so that an empty area still counts as allocated.
  m_pBuffer.reset(new (std::nothrow) uint8_t[size ? size : 1]);
  if (!m_pBuffer) return LogError(kErrAllocAreaAlloc, "Alloc CAllocArea\n");
  m_udwSize = size;
  return 0;
}

void CAllocArea::Close() {
  m_pBuffer.reset();
  m_udwSize = 0;
}

int32_t CAllocArea::Register(uint32_t* count) {
  *count = 0;
  if (!m_pBuffer) return LogError(kErrAllocAreaRegister, "Not Initialized yet! CAllocArea\n");
  *count = 1;
  return 0;
}

int32_t CAllocArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!m_pBuffer) return LogError(kErrAllocAreaIndexNoBuffer, "Not Initialized yet! CAllocArea\n");
  if (i != 0) return LogError(kErrAllocAreaIndexRange, "Out of index range CAllocArea\n");
  *data = m_pBuffer.get();
  *size = m_udwSize;
  return 0;
}

int32_t CAllocArea::SetSize(uint32_t n) {
  if (!m_pBuffer) return LogError(kErrAllocAreaSetSizeNoBuffer, "Not Initialized yet! CAllocArea\n");
  if (n > m_udwSize) return LogError(kErrAllocAreaSetSizeBigger, "Can not change big size CAllocArea\n");
  m_udwSize = n;
  return 0;
}

int32_t CAllocArea::Copy(CPluralArea* source) {
  if (!m_pBuffer) return LogError(kErrAllocAreaCopyNoBuffer, "Not Initialized yet! CAllocArea\n");
  uint32_t count = 0;
  if (int32_t status = source->Register(&count); status != 0) return status;
  uint32_t copied = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t status = source->Index(i, &data, &size); status != 0) return status;
    if (size > m_udwSize - copied) return kErrAllocAreaCopyNoRoom;
    if (size) std::memcpy(m_pBuffer.get() + copied, data, size);
    copied += size;
  }
  m_udwSize = copied;
  return 0;
}
