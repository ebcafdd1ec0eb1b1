#include "controller/views/ControllerProgram.h"

#include <QApplication>
#include <QMessageBox>
#include <memory>
#include <string>

#include "controller/CQvMpgCtrlApp.h"
#include "controller/views/CSplashWindow.h"
#include "controller/views/MainWindowView.h"
#include "controller/views/TestConsole.h"

namespace qv::controller {
namespace {

/// The message boxes of the screen.
class ScreenBoxes : public MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, uint32_t type) override {
    QMessageBox box;
    box.setWindowTitle(QString::fromStdString(caption));
    box.setText(QString::fromStdString(text).replace(QLatin1Char('\r'), QLatin1Char('\n')));
    switch (type & 0xF0u) {
      case kMbIconHand: box.setIcon(QMessageBox::Critical); break;
      case kMbIconQuestion: box.setIcon(QMessageBox::Question); break;
      case kMbIconExclamation: box.setIcon(QMessageBox::Warning); break;
      default: break;
    }
    if ((type & 0x0Fu) == kMbYesNoCancel) {
      box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    } else {
      box.setStandardButtons(QMessageBox::Ok);
    }
    switch (box.exec()) {
      case QMessageBox::Yes: return kIdYes;
      case QMessageBox::No: return kIdNo;
      case QMessageBox::Cancel: return kIdCancel;
      default: return kIdOk;
    }
  }
};

std::string CommandLineOf(int argc, char** argv) {
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  return line;
}

}  // namespace

int RunControllerProgram(int argc, char** argv) {
  QApplication qt(argc, argv);
  // The program ends when its main window closes, not when a dialog or the splash window was the last one shown.
  qt.setQuitOnLastWindowClosed(false);
  const bool testMode = TestModeRequested();
  std::unique_ptr<MessageBoxes> boxes;
  if (testMode) {
    boxes = std::make_unique<ConsoleBoxes>();
  } else {
    boxes = std::make_unique<ScreenBoxes>();
  }

  CQvMpgCtrlApp app(*boxes);
  if (!app.AcquireInstance()) return kExitStartFailed;
  SplashEventFilter splashFilter;
  qt.installEventFilter(&splashFilter);

  // The main window object exists before its window: the command line sets its remote mode.
  MainWindowView window(*boxes, testMode ? 0 : kSplashWaitMs);
  app.ReadTestSwitch();
  if (app.ProcessCommandLine(window.Model(), CommandLineOf(argc, argv)) < 0 || !app.StartManager()) {
    (void)app.ExitInstance(nullptr);
    return kExitStartFailed;
  }
  window.Model().SetRemoteFlags(app.RemoteFlags());
  int exitCode = 0;
  QObject::connect(&window, &MainWindowView::Finished, &qt, [&](int code) {
    exitCode = code;
    qt.exit(code);
  });
  const bool done = window.Create();
  window.ShowMainWindow(app.Batch() ? 0 : 5);
  if (testMode) {
    new TestConsole(window);
    WriteConsoleLine(std::string("ready ") + (done ? "1" : "0"));
  }
  (void)qt.exec();
  (void)app.ExitInstance(&window.Model());
  return exitCode;
}

}  // namespace qv::controller
