#include "platform/sys/ReadWholeFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

}  // namespace qv::sys
