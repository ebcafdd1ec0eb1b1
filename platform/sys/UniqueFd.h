#pragma once
// The one owner of a POSIX file descriptor in this layer. The layer's headers speak of Windows handles; this one
// only carries the descriptor's number, so it includes no POSIX header itself.

namespace qv::sys {

/// Owns one file descriptor and closes it exactly once: when destroyed, when another descriptor is moved in over
/// it, or through Close(). Movable, not copyable. A default-constructed object holds none (-1).
class UniqueFd {
 public:
  UniqueFd() = default;
  /// Takes ownership of `fd`; a negative value (a failed open) means none.
  explicit UniqueFd(int fd) : m_fd(fd < 0 ? -1 : fd) {}
  /// Closes the descriptor and leaves errno as it was, so that code giving up after a failed call can still read
  /// why after its descriptors are gone.
  ~UniqueFd();

  UniqueFd(UniqueFd&& other) noexcept : m_fd(other.Release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  /// The descriptor, still owned; -1 when none is held.
  int Get() const { return m_fd; }
  bool IsValid() const { return m_fd >= 0; }
  explicit operator bool() const { return IsValid(); }

  /// Gives up ownership without closing and returns the descriptor (-1 when none was held).
  [[nodiscard]] int Release() {
    const int fd = m_fd;
    m_fd = -1;
    return fd;
  }

  /// Closes the descriptor now and reports how: 0 when it closed cleanly or none was held, -1 with errno when
  /// close() reported an error (a failed write-back, say). The descriptor is gone either way and is never closed
  /// again: on Linux a close that fails, even with EINTR, has released it, so it is not retried.
  [[nodiscard]] int Close();

 private:
  int m_fd = -1;
};

}  // namespace qv::sys
