/*
 * Finds a window of any of the user's programs by title and posts requests to it, with files for
 * the lookup and sockets for liveness and delivery. An owner listens on a socket and keeps a
 * record of its windows beside it, rewritten whole on a change. A lookup reads the records of
 * owners whose socket is alive, so it needs nothing from their threads. A request travels as one
 * frame to that socket, and the owner's hook passes it to the handler. The endpoint must listen
 * before its record appears, since a lookup deletes records without a live endpoint.
 */
#include "platform/ipc/WindowDirectory.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <vector>

#include "platform/ipc/FdHook.h"
#include "platform/ipc/Transport.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"

namespace qv::ipc {
namespace {

constexpr char kFolder[] = "windows";
constexpr char kRecordSuffix[] = ".windows";
// The highest request value. FrameReader refuses kinds above it, so the cast in OnPeer yields a
// known request; a request added after kRestore must move this limit.
constexpr uint32_t kMaxKind = static_cast<uint32_t>(WindowRequest::kRestore);

std::string RecordPath(const std::string& folder, const std::string& owner) {
  return folder + "/" + owner + kRecordSuffix;
}

/// The record's windows: one line each, "<window> <title length> <title>".
std::map<uint32_t, std::string> ParseRecord(const std::string& text) {
  std::map<uint32_t, std::string> windows;
  size_t pos = 0;
  while (pos < text.size()) {
    unsigned window = 0;
    size_t length = 0;
    int used = 0;
    // Window 3 titled "Plan A" is stored as "3 6 Plan A" and a newline: %n sets used to 3, the
    // title starts at 4, and the next line at 4 + 6 + 1 = 11. The count is 2 because %n is not
    // counted. The length, not the newline, ends a title, so a title may hold newlines.
    if (std::sscanf(text.c_str() + pos, "%u %zu%n", &window, &length, &used) != 2) break;
    pos += static_cast<size_t>(used);
    if (pos >= text.size() || text[pos] != ' ') break;
    ++pos;  // the one blank before the title, which may itself begin with blanks
    if (pos + length > text.size()) break;
    windows[window] = text.substr(pos, length);
    pos += length + 1;
  }
  return windows;
}

}  // namespace

struct WindowOwner::Impl : std::enable_shared_from_this<Impl> {
  Handler handler;
  FdHook* hook = nullptr;
  std::string folder, name;
  std::unique_ptr<Listener> listener;
  std::vector<std::unique_ptr<Connection>> peers;
  std::map<uint32_t, std::string> windows;

  void OnListener() {
    // Weak, so that the callbacks kept by the hook do not keep Impl alive after its owner.
    std::weak_ptr<Impl> weak = shared_from_this();
    while (sys::UniqueFd fd = listener->Accept()) {
      const int raw = fd.Get();
      peers.push_back(std::make_unique<Connection>(std::move(fd), kMaxKind));
      hook->Watch(raw, kFdReadable, [weak, raw](unsigned) {
        if (auto self = weak.lock()) self->OnPeer(raw);
      });
    }
  }

  void OnPeer(int fd) {
    auto it = std::find_if(peers.begin(), peers.end(), [&](const auto& p) { return p->fd() == fd; });
    if (it == peers.end()) return;
    const auto read = (*it)->ReadAvailable();
    std::vector<std::pair<uint32_t, WindowRequest>> requests;
    Frame frame;
    // Frames are taken out before the read result is looked at: PostWindowRequest closes its
    // connection as it returns, so a request and the end of the stream can arrive in one read.
    while ((*it)->NextFrame(frame)) {
      uint32_t window = 0;
      if (frame.payload.size() != sizeof window) continue;
      std::memcpy(&window, frame.payload.data(), sizeof window);
      requests.emplace_back(window, static_cast<WindowRequest>(frame.kind));
    }
    if (read != Connection::ReadResult::kOk || (*it)->Bad()) {
      // The hook must forget the descriptor before erasing the peer closes it, because the number
      // can then be given to another file.
      hook->Unwatch(fd);
      peers.erase(it);
    }
    // Last: a request may run a nested loop (a close that asks the user) or end the owner.
    auto keep = shared_from_this();
    // The window is looked up again for each request, since the handler may have removed it while
    // serving the one before.
    for (const auto& [window, request] : requests) {
      if (windows.count(window) && handler) handler(window, request);
    }
  }
};

WindowOwner::WindowOwner(std::shared_ptr<Impl> impl) : m_impl(std::move(impl)) {}

std::unique_ptr<WindowOwner> WindowOwner::Open(Handler handler, std::string* error) {
  FdHook* hook = ThreadHook();
  if (!hook) {
    if (error) *error = "windows: the thread has no hook";
    return nullptr;
  }
  auto impl = std::make_shared<Impl>();
  impl->handler = std::move(handler);
  impl->hook = hook;
  impl->folder = SocketFolder(kFolder, error);
  if (impl->folder.empty()) return nullptr;
  static std::atomic<uint32_t> s_owners{0};
  // Made of "w", digits and hyphens only, so it is the same in the record's file name and in the
  // socket's, and a lookup can get the owner back by cutting off the suffix.
  impl->name = "w" + std::to_string(::getpid()) + "-" + std::to_string(++s_owners) + "-" +
               std::to_string(std::random_device{}() & 0xFFFFFF);
  impl->listener = Listener::Listen(SocketPath(impl->folder, impl->name), error);
  if (!impl->listener) return nullptr;
  std::weak_ptr<Impl> weak = impl;
  hook->Watch(impl->listener->fd(), kFdReadable, [weak](unsigned) {
    if (auto self = weak.lock()) self->OnListener();
  });
  return std::unique_ptr<WindowOwner>(new WindowOwner(std::move(impl)));
}

WindowOwner::~WindowOwner() {
  ::unlink(RecordPath(m_impl->folder, m_impl->name).c_str());
  for (const auto& peer : m_impl->peers) m_impl->hook->Unwatch(peer->fd());
  // Closed here and not left to Impl's end, because an OnPeer in progress may hold Impl beyond
  // this destructor.
  m_impl->peers.clear();
  m_impl->hook->Unwatch(m_impl->listener->fd());
  m_impl->listener.reset();
}

void WindowOwner::Set(uint32_t window, const std::string& title) {
  auto [it, added] = m_impl->windows.try_emplace(window, title);
  // An unchanged title returns before the file is written again; a new window goes on even when
  // its title is empty.
  if (!added && it->second == title) return;
  it->second = title;
  Publish();
}

void WindowOwner::Remove(uint32_t window) {
  if (m_impl->windows.erase(window)) Publish();
}

void WindowOwner::Publish() {
  std::string text;
  for (const auto& [window, title] : m_impl->windows) {
    text += std::to_string(window) + " " + std::to_string(title.size()) + " " + title + "\n";
  }
  (void)sys::ReplaceFileAtomically(RecordPath(m_impl->folder, m_impl->name), text, 0600, false);
}

std::optional<WindowRef> FindWindowByTitle(const std::string& title) {
  std::string error;
  const std::string folder = SocketFolder(kFolder, &error);
  if (folder.empty()) return std::nullopt;
  std::vector<std::string> owners;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string file = entry->d_name;
      const size_t n = std::strlen(kRecordSuffix);
      // The socket files share the folder, so only names with the suffix count, and a bare suffix
      // without an owner is passed over.
      if (file.size() > n && file.compare(file.size() - n, n, kRecordSuffix) == 0) {
        owners.push_back(file.substr(0, file.size() - n));
      }
    }
    ::closedir(dir);
  }
  for (const auto& owner : owners) {
    if (!EndpointAlive(SocketPath(folder, owner))) {
      ::unlink(RecordPath(folder, owner).c_str());  // left by a program that has ended
      continue;
    }
    std::string text;
    if (sys::ReadWholeFile(RecordPath(folder, owner), &text) != 0) continue;
    for (const auto& [window, windowTitle] : ParseRecord(text)) {
      // The first match wins: owners come in directory order, and one owner's windows by rising
      // number.
      if (windowTitle == title) return WindowRef{owner, window};
    }
  }
  return std::nullopt;
}

bool PostWindowRequest(const WindowRef& window, WindowRequest request) {
  std::string error;
  const std::string folder = SocketFolder(kFolder, &error);
  if (folder.empty()) return false;
  sys::UniqueFd fd = ConnectTo(SocketPath(folder, window.owner));
  if (!fd) return false;
  // Closes the socket on return, so bytes still queued would be lost; that counts as failure. True
  // means the socket took the request, not that the window exists: OnPeer drops unknown numbers.
  Connection conn(std::move(fd), kMaxKind);
  // A few bytes on a fresh connection: the socket takes them at once, whether or not the owner reads.
  return conn.Send(static_cast<uint32_t>(request),
                   std::span(reinterpret_cast<const uint8_t*>(&window.window), sizeof window.window)) &&
         !conn.HasQueued();
}

}  // namespace qv::ipc
