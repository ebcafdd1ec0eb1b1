#include "platform/sys/ReplaceFileAtomically.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>

#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/UniqueFd.h"

namespace qv::sys {

namespace {

// The file a chain of symbolic links at `path` ends in (the path itself when it is no link); ELOOP for a loop.
int FollowLinks(const std::string& path, std::string* out) {
  std::string current = path;
  for (int hop = 0; hop < 40; ++hop) {
    char target[PATH_MAX];
    const ssize_t n = ::readlink(current.c_str(), target, sizeof target - 1);
    if (n < 0) {
      if (errno != EINVAL && errno != ENOENT) return errno;
      *out = current;  // not a link, or nothing there yet
      return 0;
    }
    target[n] = '\0';
    if (target[0] == '/') {
      current = target;
    } else {
      const size_t slash = current.rfind('/');
      current = (slash == std::string::npos ? std::string() : current.substr(0, slash + 1)) + target;
    }
  }
  return ELOOP;
}

int WriteAll(int fd, std::string_view data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = RetryAfterSignal(-1, ::write, fd, data.data() + done, data.size() - done);
    if (n < 0) return errno;
    if (n == 0) return ENOSPC;
    done += static_cast<size_t>(n);
  }
  // On the disk before the rename: after a crash the target holds the old content or the new, never an empty file.
  return RetryAfterSignal(-1, ::fsync, fd) != 0 ? errno : 0;
}

// The folder takes no new file, but the file itself may be written: its content is replaced where it is.
int WriteInPlace(const std::string& path, std::string_view data) {
  UniqueFd fd(RetryAfterSignal(-1, [&] { return ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC); }));
  if (!fd) return errno;
  int err = WriteAll(fd.Get(), data);
  if (fd.Close() != 0 && err == 0) err = errno;
  return err;
}

}  // namespace

int ReplaceFileAtomically(const std::string& path, std::string_view data, unsigned mode, bool keepExistingMode) {
  static std::atomic<unsigned> s_counter{0};
  std::string target;
  if (const int err = FollowLinks(path, &target); err != 0) return err;

  struct stat old{};
  const bool exists = ::stat(target.c_str(), &old) == 0;
  if (exists && S_ISREG(old.st_mode)) {
    // A read-only file stays as it is. No write bit at all is the read-only attribute, which binds root too.
    if ((old.st_mode & 0222) == 0) return EACCES;
    UniqueFd probe(RetryAfterSignal(-1, [&] { return ::open(target.c_str(), O_WRONLY | O_CLOEXEC); }));
    if (!probe) return errno;
  }
  const bool carryMode = keepExistingMode && exists;

  // Beside the target, so that the rename stays on one file system; the name is new to this process and thread,
  // and O_EXCL keeps it from taking over anyone else's file.
  std::string tmp;
  UniqueFd fd;
  for (int attempt = 0; !fd; ++attempt) {
    tmp = target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(s_counter.fetch_add(1));
    fd = UniqueFd(RetryAfterSignal(-1, [&] {
      return ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, static_cast<mode_t>(mode));
    }));
    if (fd) break;
    if ((errno == EACCES || errno == EPERM) && exists && S_ISREG(old.st_mode)) return WriteInPlace(target, data);
    if (errno != EEXIST || attempt > 100) return errno;
  }

  int err = 0;
  if (carryMode && ::fchmod(fd.Get(), old.st_mode & 07777) != 0) err = errno;
  if (err == 0) err = WriteAll(fd.Get(), data);
  if (fd.Close() != 0 && err == 0) err = errno;
  if (err == 0 && ::rename(tmp.c_str(), target.c_str()) != 0) err = errno;
  if (err != 0) ::unlink(tmp.c_str());
  return err;
}

}  // namespace qv::sys
