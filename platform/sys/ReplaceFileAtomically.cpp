#include "platform/sys/ReplaceFileAtomically.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/UniqueFd.h"

namespace qv::sys {

int ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode, bool keepExistingMode) {
  static std::atomic<unsigned> s_counter{0};
  struct stat old{};
  const bool carryMode = keepExistingMode && ::stat(path.c_str(), &old) == 0;

  // Beside the target, so that the rename stays on one file system; the name is new to this process and thread,
  // and O_EXCL keeps it from taking over anyone else's file.
  std::string tmp;
  UniqueFd fd;
  for (int attempt = 0; !fd; ++attempt) {
    tmp = path + ".~" + std::to_string(::getpid()) + "-" + std::to_string(s_counter.fetch_add(1));
    fd = UniqueFd(RetryAfterSignal(-1, [&] {
      return ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    }));
    if (!fd && (errno != EEXIST || attempt > 100)) return errno;
  }

  int err = 0;
  if (carryMode && ::fchmod(fd.Get(), old.st_mode & 07777) != 0) err = errno;
  for (size_t done = 0; err == 0 && done < data.size();) {
    const ssize_t n = RetryAfterSignal(-1, ::write, fd.Get(), data.data() + done, data.size() - done);
    if (n < 0) err = errno;
    else if (n == 0) err = ENOSPC;
    else done += static_cast<size_t>(n);
  }
  // On the disk before the rename: after a crash the target holds the old content or the new, never an empty file.
  if (err == 0 && RetryAfterSignal(-1, ::fsync, fd.Get()) != 0) err = errno;
  if (fd.Close() != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), path.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(tmp.c_str());
  return err;
}

}  // namespace qv::sys
