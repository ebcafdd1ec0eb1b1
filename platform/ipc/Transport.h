#pragma once
// The local transport under the layer's stand-ins: Unix-domain stream sockets in a private folder of the runtime
// directory, carrying frames of a kind and a length.
//
// Safety: the folder is made with mode 0700 and used only when it is a real directory of this user with exactly
// that mode; every accepted connection's peer must run as this user, or it is closed unanswered. Both checks read
// the user ids through Credentials, a seam that tests replace.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/sys/UniqueFd.h"

namespace qv::ipc {

/// The largest payload of one frame: far above any text the stand-ins exchange.
inline constexpr uint32_t kMaxFramePayload = 64 * 1024;
/// The bytes a connection keeps queued for a peer that does not read; past it the connection fails, so that a
/// sender never blocks on a stalled peer.
inline constexpr size_t kMaxQueuedBytes = 1024 * 1024;
/// Frame header: the kind and the payload's length, each 32 bits in the machine's order (the peers share a host).
inline constexpr size_t kFrameHeaderSize = 8;

struct Frame {
  uint32_t kind = 0;
  std::vector<uint8_t> payload;
};

/// Appends one frame to `out`.
void AppendFrame(std::vector<uint8_t>& out, uint32_t kind, std::span<const uint8_t> payload);

/// Cuts a byte stream into frames. Kinds run from 1 to the `maxKind` given; anything else, or a length over the
/// limit, is an error after which the stream is unusable.
class FrameReader {
 public:
  enum class Status { kFrame, kNeedMore, kTooLong, kUnknownKind };
  explicit FrameReader(uint32_t maxKind) : m_maxKind(maxKind) {}
  void Feed(const uint8_t* data, size_t size);
  /// The next whole frame into `out`, or why there is none.
  [[nodiscard]] Status Next(Frame& out);
  /// True while bytes of an unfinished frame are held: at the stream's end, a frame cut short.
  bool HasPartial() const { return m_buffer.size() > m_start; }
  /// The bytes held and not yet handed out as frames.
  size_t Held() const { return m_buffer.size() - m_start; }

 private:
  uint32_t m_maxKind;
  std::vector<uint8_t> m_buffer;
  size_t m_start = 0;
};

/// The user ids the transport checks.
class Credentials {
 public:
  virtual ~Credentials() = default;
  /// The user this process runs as.
  virtual uint32_t OwnUid() = 0;
  /// The user of the process at the other end of the connected socket `fd`; none when it cannot be read.
  virtual std::optional<uint32_t> PeerUid(int fd) = 0;
};

/// The credentials in force: the system's (the effective user id, SO_PEERCRED) unless a test replaced them.
Credentials& CurrentCredentials();

/// Replaces the credentials for a scope (tests; set it before any endpoint runs).
class ScopedCredentials {
 public:
  explicit ScopedCredentials(Credentials& replacement);
  ~ScopedCredentials();
  ScopedCredentials(const ScopedCredentials&) = delete;
  ScopedCredentials& operator=(const ScopedCredentials&) = delete;

 private:
  Credentials* m_previous;
};

/// The socket folder `name` under the runtime directory, made with mode 0700 when missing. Empty, with the reason
/// in `error` (also written to the debugger output), when the path is a link, not a directory, not this user's, or
/// has any other mode than 0700; such a folder is never used.
std::string SocketFolder(const std::string& name, std::string* error);

/// The socket file of an endpoint: its name in lower case, so that names compare without regard to letter case,
/// and with every byte outside [a-z0-9._-] written as %XX, so that no name leaves the folder.
std::string SocketPath(const std::string& folder, const std::string& name);

/// A listening socket. A socket file whose listener is gone is replaced; a live one makes Listen fail.
class Listener {
 public:
  /// Null with the reason in `error` when the name is in use or the socket cannot be made.
  static std::unique_ptr<Listener> Listen(const std::string& path, std::string* error);
  ~Listener();
  Listener(const Listener&) = delete;
  Listener& operator=(const Listener&) = delete;

  int fd() const { return m_fd.Get(); }
  /// The next waiting connection of this user, non-blocking; none when nothing waits. A peer of another user (or
  /// whose user cannot be read) is closed unanswered and skipped.
  sys::UniqueFd Accept();

 private:
  Listener(sys::UniqueFd fd, std::string path, uint64_t dev, uint64_t ino);
  sys::UniqueFd m_fd;
  std::string m_path;
  uint64_t m_dev, m_ino;  // the socket file this listener made, removed only while it is still that file
};

/// Connects to the listener at `path`; a non-blocking socket, or none (errno tells why).
sys::UniqueFd ConnectTo(const std::string& path);

/// True while a live endpoint listens at `path`: one whose owner has gone (also while it is an unreaped child)
/// refuses. Never blocks, also on an endpoint that takes no connection now.
bool EndpointAlive(const std::string& path);

/// One side of a connection: frames in through a FrameReader, frames out through a bounded queue.
class Connection {
 public:
  Connection(sys::UniqueFd fd, uint32_t maxKind);
  int fd() const { return m_fd.Get(); }

  enum class ReadResult { kOk, kClosed, kBadInput };
  /// Reads what the socket holds now into the frame reader (never blocks), up to about one frame's worth more than
  /// the reader holds, so a peer that writes without end cannot grow it; the rest waits for the next call. kClosed
  /// at the peer's end (a frame cut short there counts as kBadInput), kBadInput on a frame the reader refuses.
  ReadResult ReadAvailable();
  /// The next whole frame read, if any; false otherwise. A refused frame makes ReadAvailable report kBadInput.
  bool NextFrame(Frame& out);
  /// True once the frame reader has refused a frame: the stream is unusable.
  bool Bad() const { return m_bad; }

  /// Queues a frame and writes what the socket takes now. False when the connection has failed: a write error,
  /// or the queue would pass kMaxQueuedBytes.
  [[nodiscard]] bool Send(uint32_t kind, std::span<const uint8_t> payload);
  /// Writes queued bytes the socket takes now; false on a write error.
  [[nodiscard]] bool Flush();
  bool HasQueued() const { return m_out.size() > m_outStart; }
  size_t QueuedBytes() const { return m_out.size() - m_outStart; }

 private:
  sys::UniqueFd m_fd;
  FrameReader m_reader;
  bool m_bad = false;
  std::vector<uint8_t> m_out;
  size_t m_outStart = 0;
};

}  // namespace qv::ipc
