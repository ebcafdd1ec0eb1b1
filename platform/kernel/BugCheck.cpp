#include "platform/kernel/BugCheck.h"

#include <cstdio>
#include <cstdlib>

namespace qv::kernel {

void BugCheck(const char* what) {
  std::fprintf(stderr, "kernel bug check: %s\n", what);
  std::fflush(stderr);
  std::abort();
}

}  // namespace qv::kernel
