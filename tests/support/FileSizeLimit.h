#pragma once
// A full disk for the calls made while it lives: the process's file size limit, so that a write that would take a
// file beyond `bytes` fails (EFBIG) instead of killing the process (SIGXFSZ is ignored meanwhile). Every file of
// the process is subject to it, so a test holds it only around the call that should meet the full disk.

#include <sys/resource.h>

#include <csignal>
#include <cstddef>
#include <cstdlib>

namespace qv::test {

class FileSizeLimit {
 public:
  explicit FileSizeLimit(size_t bytes) {
    if (::getrlimit(RLIMIT_FSIZE, &m_saved) != 0) std::abort();
    m_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit tight = m_saved;
    tight.rlim_cur = bytes;
    if (::setrlimit(RLIMIT_FSIZE, &tight) != 0) std::abort();
  }
  ~FileSizeLimit() {
    (void)::setrlimit(RLIMIT_FSIZE, &m_saved);
    std::signal(SIGXFSZ, m_handler);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  struct rlimit m_saved{};
  void (*m_handler)(int) = nullptr;
};

}  // namespace qv::test
