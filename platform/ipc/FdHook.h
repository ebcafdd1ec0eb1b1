#pragma once
// Where an endpoint's descriptors are served. The core of the layer never waits on its own: it hands each
// descriptor, with the events it wants, to the hook of the thread that owns it, and the hook calls back when the
// descriptor is ready. A poll loop (PollLoop.h) serves tools and tests; the Qt attachment (qt/QtFdHook.h) serves a
// GUI thread from whatever event loop runs there.

#include <functional>

namespace qv::ipc {

enum FdEvents : unsigned {
  kFdReadable = 1,  // data, an incoming connection, the peer's end or an error
  kFdWritable = 2,
};

class FdHook {
 public:
  using Ready = std::function<void(unsigned events)>;
  virtual ~FdHook() = default;
  /// Serves `fd` for `events` (a mask of FdEvents) from now on, replacing what was asked before; `ready` is called
  /// on the hook's thread with the events that are ready. A mask of 0 keeps the descriptor but serves nothing.
  virtual void Watch(int fd, unsigned events, Ready ready) = 0;
  /// Stops serving `fd`. Safe from inside its own `ready` call.
  virtual void Unwatch(int fd) = 0;
};

/// The hook that serves the calling thread's endpoints, or null when the thread has none.
FdHook* ThreadHook();

/// Makes `hook` the calling thread's hook for the life of the object, and puts the previous one back.
class ScopedThreadHook {
 public:
  explicit ScopedThreadHook(FdHook& hook);
  ~ScopedThreadHook();
  ScopedThreadHook(const ScopedThreadHook&) = delete;
  ScopedThreadHook& operator=(const ScopedThreadHook&) = delete;

 private:
  FdHook* m_previous;
};

}  // namespace qv::ipc
