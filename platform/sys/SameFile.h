#pragma once
// Whether two names name one file: the check that refuses writing an output over its own input.

#include <string_view>

namespace qv::sys {

/// True when `a` and `b` name one file. Each name may be written the Windows way or the Linux way and is mapped by
/// ToNativePath first (so "C:\x" and "c:\x" and "<root>/drives/c/x" agree, while "c:\X" names another file, as the
/// Linux file system tells them apart); relative names count from the working folder; "." and ".." segments and
/// links are followed. Two existing files are the same when they are one inode (hard links included); when either
/// is missing, the names are the same when they lead to the same path once the links of the folders that exist are
/// followed. Names that do not map to a file (devices, empty names) are never the same.
[[nodiscard]] bool SameFile(std::string_view a, std::string_view b);

}  // namespace qv::sys
