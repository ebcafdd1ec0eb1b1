#pragma once
// The program's test mode: a test starts the real program as a child process under the offscreen platform and
// drives it over its standard input and output, one line at a time.
//
// The program writes:  "box <text number> <icon> <buttons> <caption>|<text>" for each message box (icon: none,
//                      information, warning, error, question; buttons: ok, okcancel, yesno, yesnocancel; carriage
//                      returns as "\r"), then reads the answer: "ok", "cancel", "yes" or "no";
//                      for each dialog it runs, "control <id> <shown 0|1> <checked 0|1> <text>" for each control
//                      its model holds, then "dialog <caption>", then reads "set <id> <0|1>" (a check box or radio
//                      button as the operator clicks it), "text <id> <text>" (an edit as the operator types it)
//                      and "press <id>" lines until "ok" or "cancel";
//                      "ready <0|1>" once start-up has ended (1: completed), and the answers to commands.
// The test writes:     "about", "properties", "title" (answered "title <window title>"), "close".

#include <QObject>
#include <string>

#include "platform/ui/DialogModel.h"
#include "platform/ui/MessageBoxes.h"

class QSocketNotifier;

namespace qv::controller {

class MainWindowView;

/// True when the environment asks for the test mode (QV_CTRL_TEST=1).
[[nodiscard]] bool TestModeRequested();

/// One line of standard input, without its newline; empty at end of input.
[[nodiscard]] std::string ReadConsoleLine();
void WriteConsoleLine(const std::string& line);

/// Message boxes answered over the console.
class ConsoleBoxes : public ui::MessageBoxes {
 public:
  [[nodiscard]] ui::MessageAnswer Show(const ui::MessageRequest& request) override;
};

/// Runs a dialog's model from the console's script instead of on screen; true when it ended with OK.
[[nodiscard]] bool RunDialogFromConsole(ui::DialogModel& model);

/// Carries out the test's commands on the main window as they arrive.
class TestConsole : public QObject {
 public:
  explicit TestConsole(MainWindowView& window);

 private:
  void OnCommand(const std::string& line);

  MainWindowView& m_window;
  QSocketNotifier* m_notifier;
};

}  // namespace qv::controller
