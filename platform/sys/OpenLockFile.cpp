/*
 * Opens and locks through a local descriptor, handing it to the caller only once both calls have
 * succeeded.
 */
#include "platform/sys/OpenLockFile.h"

#include <fcntl.h>
#include <sys/file.h>

#include <cerrno>
#include <utility>

#include "platform/sys/RetryAfterSignal.h"

namespace qv::sys {

int OpenLockFile(const std::string& path, int operation, UniqueFd* lock, bool createMissing) {
  *lock = UniqueFd();
  const int flags = O_RDWR | O_CLOEXEC | (createMissing ? O_CREAT : 0);
  UniqueFd fd(RetryAfterSignal(-1, [&] { return ::open(path.c_str(), flags, 0600); }));
  if (!fd) return errno;
  // The errno is copied into the result before fd's destructor closes the file.
  if (RetryAfterSignal(-1, ::flock, fd.Get(), operation) != 0) return errno;
  *lock = std::move(fd);
  return 0;
}

}  // namespace qv::sys
