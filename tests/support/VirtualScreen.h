#pragma once
// An X display of the test's own: Xvfb with one screen, and a light window manager (openbox) on it that frames
// the windows as a desktop's would. For the tests of where windows open and what place they report.

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"

namespace qv::test {

class VirtualScreen {
 public:
  /// Starts the server with a `width` x `height` screen and the window manager on it, and waits until the window
  /// manager runs. The tools are Xvfb, openbox and xprop (QV_REQUIRE_ORACLES names them).
  VirtualScreen(int width, int height);
  ~VirtualScreen();
  VirtualScreen(const VirtualScreen&) = delete;
  VirtualScreen& operator=(const VirtualScreen&) = delete;

  /// True once the server and the window manager run.
  bool ready() const { return m_ready; }
  /// The display's name, ":N".
  const std::string& display() const { return m_display; }

  /// The frame the window manager put around the top-level window `windowId` ("left, right, top, bottom"), empty
  /// while it has framed none.
  std::string FrameExtents(unsigned long windowId) const;
  /// Waits until the window manager has framed the top-level window whose title is `title` (found with xdotool);
  /// its id, or 0 when none was framed within the wait limit.
  unsigned long AwaitFramedWindow(const std::string& title) const;

 private:
  std::unique_ptr<Process> m_server;
  std::unique_ptr<Process> m_manager;
  std::string m_display;
  bool m_ready = false;
};

}  // namespace qv::test
