#pragma once
// Private temporary files: a folder of the user's own under the runtime folder, which nobody else can plant files
// or links in, and opens inside it that never follow a link.

#include <string>
#include <sys/types.h>

#include "platform/sys/UniqueFd.h"

namespace qv::sys {

/// <runtime dir>/tmp, made with mode 0700 when missing. Empty, with the reason in `error` when given, when the
/// folder is refused: it is a link, not a folder, owned by another user, or open to group or others. A refused
/// folder is left as it is, never used and never repaired.
[[nodiscard]] std::string TempDir(std::string* error = nullptr);

/// The check behind TempDir for any folder: makes `path` (mode 0700) when missing and gives it back when it is a
/// folder, not a link, owned by `owner` and private to it; otherwise empty with the reason in `error`. `owner` is
/// the process's user in TempDir; a test names another to see the refusal of a stranger's folder.
[[nodiscard]] std::string PrivateDir(const std::string& path, uid_t owner, std::string* error = nullptr);

/// Opens `name` (a plain file name, no '/') inside the folder `dir` with open(2) `flags`, mode 0600 when it is
/// made, close-on-exec, never following a link at either step (a link planted in the folder fails with ELOOP).
/// An invalid descriptor with errno set on failure.
[[nodiscard]] UniqueFd OpenInPrivateDir(const std::string& dir, const std::string& name, int flags);

}  // namespace qv::sys
