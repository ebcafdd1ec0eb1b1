#pragma once
// The Qt attachment of the window directory: enters every top-level window of the application (shown or hidden,
// once it has a title or is shown) with its current title, follows title changes at once, takes a window out when
// it goes, and carries out the requests posted to the windows on the GUI thread. Make one on the GUI thread after
// the application object and the thread's QtFdHook, and keep it for the program's life.

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>

#include "platform/ipc/WindowDirectory.h"

namespace qv::ipc {

class QtWindowDirectory : public QObject {
 public:
  QtWindowDirectory();
  ~QtWindowDirectory() override;

  /// False when the program's endpoint could not be made (the reason went to the debugger output).
  bool IsOpen() const { return m_owner != nullptr; }
  /// What a quit request does instead of ending the application's event loop.
  void SetQuitHandler(std::function<void()> handler) { m_quit = std::move(handler); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void Enter(QWidget* widget);
  void Leave(QObject* object);
  void Carry(uint32_t window, WindowRequest request);

  std::unique_ptr<WindowOwner> m_owner;
  std::map<QObject*, uint32_t> m_ids;
  std::map<uint32_t, QPointer<QWidget>> m_widgets;
  uint32_t m_next = 1;
  std::function<void()> m_quit;
};

/// Tells the program's starter, when it waits, that the program is ready for input: once the event loop of the
/// calling (GUI) thread has started and gone idle for the first time.
void ReportReadyWhenIdle();

}  // namespace qv::ipc
