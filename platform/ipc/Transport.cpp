/*
 * Carries frames between processes of one user over Unix-domain stream sockets. SocketFolder and
 * SocketPath give an endpoint its place in the file system, Listener binds it and accepts peers,
 * and ConnectTo reaches it. A Connection then wraps either end: incoming bytes go through a
 * FrameReader, which cuts them into frames, and outgoing frames wait in a queue until the socket
 * takes them. The sockets do not block, so the owner has to call ReadAvailable and Flush again
 * when the descriptor is ready.
 */
#include "platform/ipc/Transport.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/sys/DebugOutput.h"
#include "platform/sys/Paths.h"
#include "platform/sys/RetryAfterSignal.h"

namespace qv::ipc {
namespace {

class SystemCredentials : public Credentials {
 public:
  uint32_t OwnUid() override { return ::geteuid(); }
  std::optional<uint32_t> PeerUid(int fd) override {
    ucred cred{};
    socklen_t len = sizeof cred;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || len != sizeof cred) return std::nullopt;
    return cred.uid;
  }
};

SystemCredentials g_systemCredentials;
// One pointer for the whole process: a ScopedCredentials replaces it for all threads until it is
// destroyed.
Credentials* g_credentials = &g_systemCredentials;

// The empty string it returns lets a function that yields a path fail in a single return
// statement.
std::string Fail(std::string* error, const std::string& text) {
  sys::OutputDebugStringA((text + "\n").c_str());
  if (error) *error = text;
  return {};
}

bool MakeAddress(const std::string& path, sockaddr_un& addr) {
  addr = {};
  addr.sun_family = AF_UNIX;
  // A path as long as the field is refused too, to leave room for the terminating zero: with
  // Linux's 108 bytes, 107 characters fit.
  if (path.size() >= sizeof addr.sun_path) return false;
  std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
  return true;
}

}  // namespace

void AppendFrame(std::vector<uint8_t>& out, uint32_t kind, std::span<const uint8_t> payload) {
  const uint32_t header[2] = {kind, static_cast<uint32_t>(payload.size())};
  const auto* h = reinterpret_cast<const uint8_t*>(header);
  out.insert(out.end(), h, h + sizeof header);
  out.insert(out.end(), payload.begin(), payload.end());
}

void FrameReader::Feed(const uint8_t* data, size_t size) {
  // Drop what was consumed before growing, so the buffer holds at most one frame and what follows it.
  if (m_start > 0 && m_start == m_buffer.size()) {
    m_buffer.clear();
    m_start = 0;
  } else if (m_start > kMaxFramePayload) {
    m_buffer.erase(m_buffer.begin(), m_buffer.begin() + static_cast<ptrdiff_t>(m_start));
    m_start = 0;
  }
  m_buffer.insert(m_buffer.end(), data, data + size);
}

// Consumes bytes only when it returns kFrame, so after kNeedMore it can be called again once more
// has been fed. A header of kind 1 and length 5 needs 8 + 5 = 13 bytes, and m_start then moves by
// 13.
FrameReader::Status FrameReader::Next(Frame& out) {
  const size_t held = m_buffer.size() - m_start;
  if (held < kFrameHeaderSize) return Status::kNeedMore;
  uint32_t header[2];
  std::memcpy(header, m_buffer.data() + m_start, sizeof header);
  // Kind and length are judged from the header alone, so a bad frame is refused without waiting
  // for its payload.
  if (header[0] == 0 || header[0] > m_maxKind) return Status::kUnknownKind;
  if (header[1] > kMaxFramePayload) return Status::kTooLong;
  if (held < kFrameHeaderSize + header[1]) return Status::kNeedMore;
  const auto* begin = m_buffer.data() + m_start + kFrameHeaderSize;
  out.kind = header[0];
  out.payload.assign(begin, begin + header[1]);
  m_start += kFrameHeaderSize + header[1];
  return Status::kFrame;
}

Credentials& CurrentCredentials() { return *g_credentials; }

ScopedCredentials::ScopedCredentials(Credentials& replacement) : m_previous(g_credentials) {
  g_credentials = &replacement;
}
ScopedCredentials::~ScopedCredentials() { g_credentials = m_previous; }

std::string SocketFolder(const std::string& name, std::string* error) {
  const std::string path = sys::RuntimeDir() + "/" + name;
  if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
    return Fail(error, "ipc: cannot make the socket folder " + path + ": " + std::strerror(errno));
  }
  struct stat st{};
  // lstat shows a link as itself, where stat would follow it and describe the target. These checks
  // apply to a folder just made as well as to one that was there.
  if (::lstat(path.c_str(), &st) != 0) {
    return Fail(error, "ipc: cannot read the socket folder " + path + ": " + std::strerror(errno));
  }
  if (S_ISLNK(st.st_mode)) return Fail(error, "ipc: the socket folder " + path + " is a link; not used");
  if (!S_ISDIR(st.st_mode)) return Fail(error, "ipc: the socket folder " + path + " is not a directory; not used");
  if (st.st_uid != CurrentCredentials().OwnUid()) {
    return Fail(error, "ipc: the socket folder " + path + " belongs to user " + std::to_string(st.st_uid) +
                           "; not used");
  }
  // The mask includes the set-id and sticky bits, so 01700 is refused as well.
  if ((st.st_mode & 07777) != 0700) {
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
    return Fail(error, "ipc: the socket folder " + path + " has mode " + mode + ", not 0700; not used");
  }
  return path;
}

// Lowers ASCII letters, so names that differ only in case share a socket, and escapes other bytes:
// "My App" becomes "my%20app". A slash turns into "%2F" and cannot leave the folder, and a leading
// dot into "%2E", so "." and ".." cannot result.
std::string SocketPath(const std::string& folder, const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string file;
  for (unsigned char c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<unsigned char>(c - 'A' + 'a');
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-' || (c == '.' && !file.empty())) {
      file += static_cast<char>(c);
    } else {
      file += '%';
      file += kHex[c >> 4];
      file += kHex[c & 15];
    }
  }
  // Cannot clash with a real name, since a "%" in a name comes out as "%25".
  if (file.empty()) file = "%";
  return folder + "/" + file;
}

std::unique_ptr<Listener> Listener::Listen(const std::string& path, std::string* error) {
  sockaddr_un addr;
  if (!MakeAddress(path, addr)) {
    Fail(error, "ipc: socket path too long: " + path);
    return nullptr;
  }
  sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) {
    Fail(error, std::string("ipc: socket: ") + std::strerror(errno));
    return nullptr;
  }
  // Two tries at most: the second follows the removal of a dead socket file, and if the name is
  // taken again by then, the call fails.
  for (int attempt = 0;; ++attempt) {
    if (::bind(fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) break;
    if (errno != EADDRINUSE || attempt > 0) {
      Fail(error, "ipc: cannot bind " + path + ": " + std::strerror(errno));
      return nullptr;
    }
    // The name exists: a live listener keeps it; a socket file whose listener is gone is replaced.
    if (EndpointAlive(path)) {
      Fail(error, "ipc: " + path + " is registered by a running endpoint");
      return nullptr;
    }
    struct stat st{};
    if (::lstat(path.c_str(), &st) == 0 && !S_ISSOCK(st.st_mode)) {
      Fail(error, "ipc: " + path + " is not a socket; not replaced");
      return nullptr;
    }
    ::unlink(path.c_str());
  }
  if (::listen(fd.Get(), 64) != 0) {
    Fail(error, std::string("ipc: listen: ") + std::strerror(errno));
    ::unlink(path.c_str());
    return nullptr;
  }
  // Device and inode identify the file this listener made, so that the destructor can tell it from
  // a later one at the same path.
  struct stat st{};
  ::lstat(path.c_str(), &st);
  return std::unique_ptr<Listener>(new Listener(std::move(fd), path, st.st_dev, st.st_ino));
}

Listener::Listener(sys::UniqueFd fd, std::string path, uint64_t dev, uint64_t ino)
    : m_fd(std::move(fd)), m_path(std::move(path)), m_dev(dev), m_ino(ino) {}

Listener::~Listener() {
  // Another endpoint may have replaced the file after this one was found dead; leave that one alone.
  struct stat st{};
  if (::lstat(m_path.c_str(), &st) == 0 && st.st_dev == m_dev && st.st_ino == m_ino) ::unlink(m_path.c_str());
}

// Gives the next connection of the same user, or an empty descriptor when none is waiting. A
// refused peer is closed as it leaves scope, and the loop goes on to the one behind it.
sys::UniqueFd Listener::Accept() {
  for (;;) {
    sys::UniqueFd peer(sys::RetryAfterSignal(-1, ::accept4, m_fd.Get(), nullptr, nullptr,
                                             SOCK_NONBLOCK | SOCK_CLOEXEC));
    if (!peer) return {};
    const auto uid = CurrentCredentials().PeerUid(peer.Get());
    if (uid && *uid == CurrentCredentials().OwnUid()) return peer;
    sys::OutputDebugStringA(uid ? ("ipc: refused a connection of user " + std::to_string(*uid) + "\n").c_str()
                                : "ipc: refused a connection whose user cannot be read\n");
  }
}

sys::UniqueFd ConnectTo(const std::string& path) {
  sockaddr_un addr;
  if (!MakeAddress(path, addr)) {
    errno = ENAMETOOLONG;
    return {};
  }
  sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return {};
  // A Unix-domain connect completes at once or fails (a full backlog is EAGAIN); blocking mode only makes a full
  // backlog wait instead of failing.
  if (sys::RetryAfterSignal(-1, ::connect, fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    return {};
  }
  // Made non-blocking only now, after the connect; ReadAvailable and Flush depend on EAGAIN to
  // return.
  const int flags = ::fcntl(fd.Get(), F_GETFL);
  if (flags < 0 || ::fcntl(fd.Get(), F_SETFL, flags | O_NONBLOCK) != 0) return {};
  return fd;
}

// Probes by really connecting, so a live listener sees a connection that closes at once. A path
// too long to bind cannot have an endpoint.
bool EndpointAlive(const std::string& path) {
  sockaddr_un addr;
  if (!MakeAddress(path, addr)) return false;
  sys::UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0));
  if (!fd) return true;  // nothing known: never take over a name on a guess
  if (sys::RetryAfterSignal(-1, ::connect, fd.Get(), reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) {
    return true;
  }
  // A full backlog (EAGAIN) is a live listener that is busy.
  return errno != ECONNREFUSED && errno != ENOENT;
}

Connection::Connection(sys::UniqueFd fd, uint32_t maxKind) : m_fd(std::move(fd)), m_reader(maxKind) {}

Connection::ReadResult Connection::ReadAvailable() {
  if (m_bad) return ReadResult::kBadInput;
  uint8_t buffer[16384];
  for (;;) {
    const ssize_t n = sys::RetryAfterSignal(-1, ::recv, m_fd.Get(), buffer, sizeof buffer, 0);
    if (n > 0) {
      m_reader.Feed(buffer, static_cast<size_t>(n));
      // A short read suggests the socket is empty and saves a further call. The limit on held
      // bytes makes the caller take frames out before more is read, so a fast sender cannot grow
      // the buffer without end.
      if (static_cast<size_t>(n) < sizeof buffer || m_reader.Held() > kFrameHeaderSize + kMaxFramePayload) {
        return ReadResult::kOk;
      }
      continue;
    }
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return ReadResult::kOk;
    if (n < 0 && errno != ECONNRESET) return ReadResult::kClosed;
    // Reached at the end of the stream or on a reset; an end in the middle of a frame is bad
    // input, not a plain close.
    return m_reader.HasPartial() ? ReadResult::kBadInput : ReadResult::kClosed;
  }
}

bool Connection::NextFrame(Frame& out) {
  if (m_bad) return false;
  switch (m_reader.Next(out)) {
    case FrameReader::Status::kFrame:
      return true;
    case FrameReader::Status::kNeedMore:
      return false;
    case FrameReader::Status::kTooLong:
    case FrameReader::Status::kUnknownKind:
      // Final for this connection: after a bad header there is no telling where the next frame
      // begins.
      m_bad = true;
      return false;
  }
  return false;
}

// True means sent or queued, so the caller must check for queued bytes and call Flush once the
// socket is writable. False means that the queue has no room, with nothing added, or that the
// socket failed.
bool Connection::Send(uint32_t kind, std::span<const uint8_t> payload) {
  if (QueuedBytes() + kFrameHeaderSize + payload.size() > kMaxQueuedBytes) return false;
  if (m_outStart > 0) {
    m_out.erase(m_out.begin(), m_out.begin() + static_cast<ptrdiff_t>(m_outStart));
    m_outStart = 0;
  }
  AppendFrame(m_out, kind, payload);
  return Flush();
}

bool Connection::Flush() {
  while (HasQueued()) {
    const ssize_t n = sys::RetryAfterSignal(-1, ::send, m_fd.Get(), m_out.data() + m_outStart,
                                            m_out.size() - m_outStart, MSG_NOSIGNAL);
    // A full socket is no failure: m_outStart marks where the next Flush resumes. MSG_NOSIGNAL
    // makes a vanished peer an error here instead of a SIGPIPE.
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK;
    m_outStart += static_cast<size_t>(n);
  }
  m_out.clear();
  m_outStart = 0;
  return true;
}

}  // namespace qv::ipc
