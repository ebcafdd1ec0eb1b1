#pragma once
// The directory of our programs' top-level windows, shared by the processes of the user: each program enters its
// windows with their current titles (the Qt attachment does it for every top-level window, shown or hidden), and
// any thread of any process looks a window up by its exact title and posts it a request, which the owning
// program carries out on its own thread.
//
// A program's windows count only while its endpoint lives: those of a process that has ended never count, also
// while it is an unreaped child. A lookup never waits for the owner, so a hung program's windows are still found.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace qv::ipc {

enum class WindowRequest : uint32_t {
  kClose = 1,    // the window's own close (WM_CLOSE)
  kQuit = 2,     // the owning program's event loop ends (WM_QUIT), unless the program handles it itself
  kRestore = 3,  // restore, show normally and bring to the foreground (SC_RESTORE, SW_SHOWNORMAL,
                 // SetForegroundWindow)
};

/// A window found: its owner's endpoint and its number there.
struct WindowRef {
  std::string owner;
  uint32_t window = 0;
};

/// A program's side: enters its windows and hears the requests posted to them.
class WindowOwner {
 public:
  using Handler = std::function<void(uint32_t window, WindowRequest request)>;
  /// Opens the program's endpoint, served by the calling thread's hook; `handler` runs there for each request.
  /// Null, with the reason in `error`, when the thread has no hook or the endpoint cannot be made.
  static std::unique_ptr<WindowOwner> Open(Handler handler, std::string* error);
  /// Takes every window of the program out of the directory.
  ~WindowOwner();
  WindowOwner(const WindowOwner&) = delete;
  WindowOwner& operator=(const WindowOwner&) = delete;

  /// Enters window `window` with `title`, or gives it the new title; lookups see it when the call returns.
  void Set(uint32_t window, const std::string& title);
  void Remove(uint32_t window);

 private:
  struct Impl;
  explicit WindowOwner(std::shared_ptr<Impl> impl);
  void Publish();
  std::shared_ptr<Impl> m_impl;
};

/// A window of a live program whose title is exactly `title`; none when there is no such window.
std::optional<WindowRef> FindWindowByTitle(const std::string& title);

/// Posts `request` to the window; it does not wait for the owner to act. False when the owner has gone.
bool PostWindowRequest(const WindowRef& window, WindowRequest request);

}  // namespace qv::ipc
