// qv_ipc_test_peer: the program the layer's tests start. It plays an automation server, a program with windows
// and a program to start, and tells what happens on standard output, one line each.
//
//   (started as "...multi...")  its class is multiple-instance; otherwise single-instance. A name with "exit" ends
//                               at once with code 3 (a server that fails at start).
//   --class PROGID              the class it serves (default "QvTest.Single" or "QvTest.Multi"); it registers it
//                               as running when started for automation ("/Automation") or with --serve
//   --window TITLE              a top-level window with that title; --hidden keeps it hidden
//   --ignore-quit               a quit request is handled by the program, which goes on
//   --modal                     opens a modal dialog at once ("modal open"); calls are then served inside it
//   --never-ready               never tells its starter that it is ready
//   --exit N                    a console program: ends at once with exit code N
//   --fds FILE                  writes its open descriptors and whether standard input is empty to FILE, then ends
// The window tells "closed TITLE", "show event" and "window state minimized=M". Lines on standard input:
// "title T", "hide", "show", "minimize", "state?" (answers "visible=V minimized=M"),
// "ping" (answers "pong").
//
// Methods of its object: 1 Count(I4*) the calls of Count so far; 2 Echo(I4, I4*) returns the value and writes
// 2v+1; 3 Hold() runs a loop until its window "peer hold" is closed, returns 777; 4 Pid(I4*) the process id.
#include <dirent.h>
#include <poll.h>
#include <unistd.h>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ipc/Automation.h"
#include "platform/ipc/qt/QtFdHook.h"
#include "platform/ipc/qt/QtWindowDirectory.h"
#include "platform/sys/Timeouts.h"

namespace {

using namespace qv::ipc;

bool g_inModal = false;

void Say(const std::string& line) {
  std::printf("%s\n", line.c_str());
  std::fflush(stdout);
}

/// A window that tells when it is closed and whose close can end a loop.
class PeerWindow : public QWidget {
 public:
  std::function<void()> onClose;

 protected:
  void closeEvent(QCloseEvent* event) override {
    Say("closed " + windowTitle().toStdString());
    if (onClose) onClose();
    event->accept();
  }
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::WindowStateChange) {
      Say(std::string("window state minimized=") + (isMinimized() ? "1" : "0"));
    }
    QWidget::changeEvent(event);
  }
  void showEvent(QShowEvent* event) override {
    Say("show event");
    QWidget::showEvent(event);
  }
};

class PeerObject : public DispatchObject {
 public:
  PeerObject() { LockApp(); }
  ~PeerObject() override { UnlockApp(); }

  const std::vector<DispatchEntry>& DispatchMap() const override {
    static const std::vector<DispatchEntry> map = {
        {1, {ArgKind::kPI4}}, {2, {ArgKind::kI4, ArgKind::kPI4}}, {3, {}}, {4, {ArgKind::kPI4}}};
    return map;
  }

  int32_t Invoke(int32_t dispid, std::span<int32_t> args) override {
    switch (dispid) {
      case 1:
        args[0] = ++m_counts;
        return 0;
      case 2:
        args[1] = 2 * args[0] + 1;
        return args[0];
      case 3: {
        QEventLoop loop;
        PeerWindow hold;
        hold.setWindowTitle("peer hold");
        hold.onClose = [&loop] { loop.quit(); };
        loop.exec();
        return 777;
      }
      case 4:
        args[0] = static_cast<int32_t>(::getpid());
        return 0;
    }
    return -1;
  }

  void OnFinalRelease() override { Say("final release"); }

 private:
  int32_t m_counts = 0;
};

int ListDescriptors(const char* file) {
  std::string fds;
  if (DIR* dir = ::opendir("/proc/self/fd")) {
    const int own = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
      if (entry->d_name[0] == '.' || std::atoi(entry->d_name) == own) continue;
      fds += std::string(" ") + entry->d_name;
    }
    ::closedir(dir);
  }
  char byte;
  const bool stdinEmpty = ::read(0, &byte, 1) == 0;
  FILE* out = std::fopen(file, "w");
  if (!out) return 1;
  std::fprintf(out, "fds%s\nstdin %s\n", fds.c_str(), stdinEmpty ? "empty" : "not empty");
  std::fclose(out);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  qv::sys::ApplyTimeoutsFromEnvironment();
  const std::string self = argv[0];
  const std::string base = self.substr(self.rfind('/') + 1);
  if (base.find("exit") != std::string::npos) return 3;
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string progId = base.find("multi") != std::string::npos ? "QvTest.Multi" : "QvTest.Single";
  const Instancing instancing = base.find("multi") != std::string::npos ? Instancing::kMultiple : Instancing::kSingle;
  std::string windowTitle;
  bool hidden = false, ignoreQuit = false, modal = false, neverReady = false, serve = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    const bool more = i + 1 < args.size();
    if (a == "--exit" && more) return std::atoi(args[i + 1].c_str());
    if (a == "--fds" && more) return ListDescriptors(args[i + 1].c_str());
    if (a == "--class" && more) progId = args[++i];
    if (a == "--window" && more) windowTitle = args[++i];
    if (a == "--hidden") hidden = true;
    if (a == "--ignore-quit") ignoreQuit = true;
    if (a == "--modal") modal = true;
    if (a == "--never-ready") neverReady = true;
    if (a == "--serve") serve = true;
  }

  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  QApplication app(argc, argv);
  app.setQuitOnLastWindowClosed(false);
  QtFdHook hook;
  QtWindowDirectory windows;
  if (ignoreQuit) windows.SetQuitHandler([] { Say("quit ignored"); });

  const OleSwitches switches = ParseOleSwitches(args);
  SetUserControl(!switches.runAutomated);
  SetAppReleasedHandler([] { QCoreApplication::quit(); });
  ClassFactory factory(progId, instancing, [] { return std::make_unique<PeerObject>(); });
  factory.SetCallObserver([](ClassFactory::CallEvent event, int32_t dispid) {
    const char* what = event == ClassFactory::CallEvent::kArrived   ? "arrived"
                       : event == ClassFactory::CallEvent::kStarted ? "start"
                                                                    : "finish";
    std::string line = std::string(what) + " " + std::to_string(dispid);
    if (event == ClassFactory::CallEvent::kStarted) line += g_inModal ? " modal=1" : " modal=0";
    Say(line);
  });
  if (switches.runAutomated || serve) {
    std::string error;
    Say(factory.RegisterRunning(&error) ? "registered" : "not registered: " + error);
  }

  PeerWindow window;
  if (!windowTitle.empty()) {
    window.setWindowTitle(QString::fromStdString(windowTitle));
    if (!hidden) window.show();
  }

  QSocketNotifier input(0, QSocketNotifier::Read);
  std::string pending;
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(0, buffer, sizeof buffer);
    if (n <= 0) {
      input.setEnabled(false);
      return;
    }
    pending.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = pending.find('\n')) != std::string::npos; pending.erase(0, end + 1)) {
      const std::string line = pending.substr(0, end);
      if (line.rfind("title ", 0) == 0) {
        window.setWindowTitle(QString::fromStdString(line.substr(6)));
        Say("titled " + line.substr(6));
      } else if (line == "hide") {
        window.hide();
        Say("hidden");
      } else if (line == "show") {
        window.show();
        Say("shown");
      } else if (line == "minimize") {
        window.showMinimized();
        Say("minimized");
      } else if (line == "state?") {
        Say(std::string("visible=") + (window.isVisible() ? "1" : "0") +
            " minimized=" + (window.isMinimized() ? "1" : "0"));
      } else if (line == "ping") {
        Say("pong");
      }
    }
  });

  QDialog dialog;
  if (modal) {
    dialog.setWindowTitle("peer modal");
    QTimer::singleShot(0, [&] {
      g_inModal = true;
      Say("modal open");
      dialog.exec();
      g_inModal = false;
    });
  }
  if (!neverReady) ReportReadyWhenIdle();
  Say("up");
  const int rc = app.exec();
  Say("exit");
  return rc;
}
