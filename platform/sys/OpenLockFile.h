#pragma once
// Lock files: how the processes of one user take turns, the one way this layer takes such a lock.

#include <string>

#include "platform/sys/UniqueFd.h"

namespace qv::sys {

/// Opens the lock file `path` (with `createMissing`, creating it with mode 0600 when it is missing) and takes a
/// whole-file lock on it: `operation` is flock()'s LOCK_SH or LOCK_EX, optionally with LOCK_NB to fail at once
/// with EWOULDBLOCK instead of waiting. Returns 0 with *lock holding the descriptor, or the errno of the call that
/// failed with *lock empty. The lock is released when the descriptor closes, also when the process dies.
[[nodiscard]] int OpenLockFile(const std::string& path, int operation, UniqueFd* lock, bool createMissing = true);

}  // namespace qv::sys
