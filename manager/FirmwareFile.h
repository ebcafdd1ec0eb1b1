#pragma once
// A firmware file open for reading, closed on every path: the DSP programs and the FPGA configuration are read
// through it.

#include <cstdint>

#include "platform/sys/File.h"

namespace qv::manager {

/// One firmware file, opened for shared reading (existing files only) and closed by the destructor. Failures leave
/// the Windows error number in the thread's last error.
class FirmwareFile {
 public:
  FirmwareFile() = default;
  ~FirmwareFile();
  FirmwareFile(const FirmwareFile&) = delete;
  FirmwareFile& operator=(const FirmwareFile&) = delete;

  [[nodiscard]] bool Open(const char* path);
  /// The file's size in bytes, 64 bits wide.
  [[nodiscard]] bool Size(int64_t* size);
  /// Reads exactly `count` bytes. A read that ends early fails with ERROR_HANDLE_EOF.
  [[nodiscard]] bool ReadExactly(void* buffer, uint32_t count);

 private:
  sys::FileHandle m_handle = sys::kInvalidHandleValue;
};

}  // namespace qv::manager
