#include "platform/sys/ReadWholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/UniqueFd.h"

namespace qv::sys {

int ReadWholeFile(const std::string& path, std::string* out) {
  out->clear();
  UniqueFd fd(RetryAfterSignal(-1, [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC); }));
  if (!fd) return errno;
  // The size is only a hint for the buffer: the file may grow or shrink while it is read.
  struct stat st{};
  if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
    out->reserve(static_cast<size_t>(st.st_size));
  }
  char buf[65536];
  for (;;) {
    const ssize_t n = RetryAfterSignal(-1, ::read, fd.Get(), buf, sizeof buf);
    if (n < 0) {
      const int err = errno;
      out->clear();
      return err;
    }
    if (n == 0) return 0;
    out->append(buf, static_cast<size_t>(n));
  }
}

int ReadFileHead(const std::string& path, std::span<uint8_t> buffer, size_t* count) {
  *count = 0;
  // Looked at before the open, which would block on a FIFO or act on a device, and again after it, in case the
  // name was swapped in between; O_NONBLOCK keeps the open of a FIFO put there from waiting.
  struct stat st{};
  if (::stat(path.c_str(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  UniqueFd fd(RetryAfterSignal(-1, [&] { return ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY); }));
  if (!fd) return errno;
  if (::fstat(fd.Get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  std::memset(buffer.data(), 0, buffer.size());
  while (*count < buffer.size()) {
    const ssize_t n = RetryAfterSignal(-1, ::read, fd.Get(), buffer.data() + *count, buffer.size() - *count);
    if (n < 0) return errno;
    if (n == 0) break;
    *count += static_cast<size_t>(n);
  }
  return 0;
}

}  // namespace qv::sys
