#include "platform/sys/UniqueFd.h"

#include <unistd.h>

#include <cerrno>

namespace qv::sys {

UniqueFd::~UniqueFd() {
  if (m_fd < 0) return;
  const int saved = errno;
  ::close(m_fd);
  errno = saved;
}

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  if (this != &other) {
    UniqueFd old(Release());  // closed as by the destructor
    m_fd = other.Release();
  }
  return *this;
}

int UniqueFd::Close() {
  const int fd = Release();
  return fd < 0 ? 0 : ::close(fd);
}

}  // namespace qv::sys
