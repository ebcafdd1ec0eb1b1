#pragma once
// Reading a whole file into memory, the one way this layer does it.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

namespace qv::sys {

/// Reads the file at `path` from its start to its end into *out, which it replaces. Returns 0, or the errno of the
/// call that failed: ENOENT when the file does not exist, EISDIR for a folder, EACCES, EIO... On failure *out is
/// empty. Interrupted calls are retried.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string* out);

/// Reads the first bytes of the regular file at `path` into `buffer`, cleared once the file is open, and their
/// count into *count (less than the buffer's size only at the file's end); a file that cannot be opened leaves the
/// buffer as it was. Returns 0 or the errno of the call that failed; anything
/// but a regular file (a FIFO, a device, a folder) gives EINVAL at once, without waiting in open() for a writer or
/// touching the device.
[[nodiscard]] int ReadFileHead(const std::string& path, std::span<uint8_t> buffer, size_t* count);

}  // namespace qv::sys
