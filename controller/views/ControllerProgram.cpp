#include "controller/views/ControllerProgram.h"

#include <QApplication>
#include <memory>
#include <string>

#include "controller/CQvMpgCtrlApp.h"
#include "controller/views/CSplashWindow.h"
#include "controller/views/MainWindowView.h"
#include "controller/views/ControllerTestCommands.h"
#include "platform/ui/TestConsole.h"

namespace qv::controller {
namespace {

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
  // In the test mode from the start, so that the boxes of start-up are answered too.
  ui::ConsoleChannel* console = ui::StartTestConsole();
  const ui::UiServices services = ui::ProcessUiServices();

  CQvMpgCtrlApp app(services.messages);
  if (!app.AcquireInstance()) return kExitStartFailed;
  SplashEventFilter splashFilter;
  qt.installEventFilter(&splashFilter);

  // The main window object exists before its window: the command line sets its remote mode.
  MainWindowView window(services, console ? 0 : kSplashWaitMs);
  app.ReadTestSwitch();
  if (app.ProcessCommandLine(window.Model(), CommandLineOf(argc, argv)) < 0 || !app.StartManager()) {
    (void)app.ExitInstance(nullptr);
    return kExitStartFailed;
  }
  window.Model().SetRemoteFlags(app.RemoteFlags());
  CSplashWindow::EnableSplashScreen(app.ShowSplash());
  int exitCode = 0;
  QObject::connect(&window, &MainWindowView::Finished, &qt, [&](int code) {
    exitCode = code;
    qt.exit(code);
  });
  const bool done = window.Create();
  window.ShowMainWindow(app.Batch() ? 0 : 5);
  std::unique_ptr<ControllerTestCommands> commands;
  if (console) {
    commands = std::make_unique<ControllerTestCommands>(*console, window);
    console->Write(std::string("ready ") + (done ? "1" : "0"));
  }
  (void)qt.exec();
  (void)app.ExitInstance(&window.Model());
  return exitCode;
}

}  // namespace qv::controller
