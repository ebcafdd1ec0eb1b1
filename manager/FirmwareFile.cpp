#include "manager/FirmwareFile.h"

#include "platform/sys/LastError.h"

namespace qv::manager {

FirmwareFile::~FirmwareFile() {
  if (m_handle != sys::kInvalidHandleValue) (void)sys::CloseHandle(m_handle);
}

bool FirmwareFile::Open(const char* path) {
  if (!path) {
    sys::SetLastError(sys::kErrorInvalidParameter);
    return false;
  }
  m_handle = sys::CreateFileA(path, sys::GENERIC_READ, sys::FILE_SHARE_READ, sys::OPEN_EXISTING,
                              sys::FILE_ATTRIBUTE_NORMAL);
  return m_handle != sys::kInvalidHandleValue;
}

bool FirmwareFile::Size(int64_t* size) { return sys::GetFileSizeEx(m_handle, size); }

bool FirmwareFile::ReadExactly(void* buffer, uint32_t count) {
  uint32_t done = 0;
  if (!sys::ReadFile(m_handle, buffer, count, &done)) return false;
  if (done != count) {
    sys::SetLastError(sys::kErrorHandleEof);
    return false;
  }
  return true;
}

}  // namespace qv::manager
