#pragma once
// A small poll(2) loop that serves the descriptors handed to it, for tools, tests and benchmarks. Not thread-safe:
// one thread owns it, installs it as its hook (ScopedThreadHook) and runs it.

#include <chrono>
#include <functional>
#include <map>

#include "platform/ipc/FdHook.h"

namespace qv::ipc {

class PollLoop : public FdHook {
 public:
  void Watch(int fd, unsigned events, Ready ready) override;
  void Unwatch(int fd) override;

  /// Waits at most `limit` for a watched descriptor to become ready and serves every one that is; false when
  /// nothing was ready in time. A negative limit waits without end.
  bool RunOnce(std::chrono::milliseconds limit);
  /// Serves until `done` returns true (checked before each wait) or `limit` has passed; `done`'s last answer.
  bool RunUntil(const std::function<bool()>& done, std::chrono::milliseconds limit);

 private:
  struct Entry {
    unsigned events = 0;
    Ready ready;
    uint64_t generation = 0;  // tells a descriptor served in this pass from a new one with the same number
  };
  std::map<int, Entry> m_entries;
  uint64_t m_generation = 0;
};

}  // namespace qv::ipc
