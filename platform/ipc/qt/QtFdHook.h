#pragma once
// The Qt attachment: serves the endpoints of the thread it is made on with QSocketNotifier, so DDE callbacks run
// from whatever event loop runs on that thread: the main loop, a modal dialog's, a nested QEventLoop. Make one on
// the GUI thread (after the application object) and keep it for as long as the thread uses DDE; it installs itself
// as the thread's hook.

#include <map>
#include <memory>

#include "platform/ipc/FdHook.h"

class QSocketNotifier;

namespace qv::ipc {

class QtFdHook : public FdHook {
 public:
  QtFdHook();
  ~QtFdHook() override;
  QtFdHook(const QtFdHook&) = delete;
  QtFdHook& operator=(const QtFdHook&) = delete;

  void Watch(int fd, unsigned events, Ready ready) override;
  void Unwatch(int fd) override;

 private:
  struct Entry;
  void Dispose(std::unique_ptr<Entry> entry);
  std::map<int, std::unique_ptr<Entry>> m_entries;
  ScopedThreadHook m_installed;
};

}  // namespace qv::ipc
