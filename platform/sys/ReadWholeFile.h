#pragma once
// Reading a whole file into memory, the one way this layer does it.

#include <string>

namespace qv::sys {

/// Reads the file at `path` from its start to its end into *out, which it replaces. Returns 0, or the errno of the
/// call that failed: ENOENT when the file does not exist, EISDIR for a folder, EACCES, EIO... On failure *out is
/// empty. Interrupted calls are retried.
[[nodiscard]] int ReadWholeFile(const std::string& path, std::string* out);

}  // namespace qv::sys
