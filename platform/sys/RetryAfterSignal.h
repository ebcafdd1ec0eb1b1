#pragma once
// The one place where a system call interrupted by a signal (EINTR) is called again.

#include <cerrno>

namespace qv::sys {

/// Calls `fn(args...)` and calls it again for as long as it returns `fail` with errno EINTR; returns the last
/// result, and errno still tells why a final failure failed. Any other result, and `fail` with another errno,
/// returns at once. `fn` must set errno whenever it returns `fail`, as the system calls do: errno is left alone
/// otherwise, so that a call that succeeds keeps the errno its caller had. For the calls that return -1 on
/// failure:
///   RetryAfterSignal(-1, ::read, fd, buf, size)
///   RetryAfterSignal(-1, [&] { return ::open(path, O_RDONLY | O_CLOEXEC); })
/// Never wrap close() in it: on Linux a close that fails with EINTR has released the descriptor already.
template <typename Fail, typename Fn, typename... Args>
auto RetryAfterSignal(const Fail& fail, Fn&& fn, Args&&... args) -> decltype(fn(args...)) {
  decltype(fn(args...)) result;
  do {
    result = fn(args...);
  } while (result == fail && errno == EINTR);
  return result;
}

}  // namespace qv::sys
