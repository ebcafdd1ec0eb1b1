#pragma once
// Replacing a file's whole content at once, the one way this layer does it: readers see the old file or the new
// one, never a part of either.

#include <string>
#include <string_view>

namespace qv::sys {

/// Writes `data` to a new file beside `path`, flushes it to the disk and renames it over `path`, creating the file
/// when it is missing (not its folder). The new file gets `mode` (less the umask, as open() gives it); with
/// `keepExistingMode` an existing target's permission bits carry over instead. Returns 0, or the errno of the step
/// that failed (ENOENT: the folder is missing); then the target is left as it was and the temporary file is gone.
/// A symbolic link at `path` is followed: the file it ends in is replaced and the link stays. A file that cannot be
/// opened for writing, or has no write permission bit at all (read-only, for root too), is left untouched: EACCES or
/// the open's errno. Where the folder takes no new file but the file may be written, the file is written in place
/// (then a failed write can leave it cut short).
[[nodiscard]] int ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode,
                                        bool keepExistingMode);

}  // namespace qv::sys
