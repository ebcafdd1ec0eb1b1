#pragma once
// The program's test mode: a test starts the real program as a child process under the offscreen platform and
// drives it over its standard input and output, one line at a time.
//
// The program writes:  "box <type> <caption>|<text>" for each message box (carriage returns as "\r"), then reads
//                      the answer: "ok", "cancel", "yes" or "no";
//                      "control <id> <shown 0|1> <state>" for each numbered check box, radio button, combo box and
//                      label of a dialog it runs, then "dialog <id>", then reads lines "set <control id> <value>" (a check
//                      box or radio button 0/1, a combo box's text) until "ok" or "cancel";
//                      "ready <0|1>" once start-up has ended (1: completed), and the answers to commands.
// The test writes:     "about", "properties",
//                      "title" (answered "title <window title>"), "close".

#include <QObject>
#include <string>

#include "controller/MessageBoxes.h"

class QDialog;
class QSocketNotifier;

namespace qv::controller {

class MainWindowView;

/// True when the environment asks for the test mode (QV_CTRL_TEST=1).
[[nodiscard]] bool TestModeRequested();

/// One line of standard input, without its newline; empty at end of input.
[[nodiscard]] std::string ReadConsoleLine();
void WriteConsoleLine(const std::string& line);

/// Message boxes answered over the console.
class ConsoleBoxes : public MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, uint32_t type) override;
};

/// Runs a dialog from the console's script instead of on screen; true after "ok".
[[nodiscard]] bool RunDialogFromConsole(QDialog& dialog);

/// Carries out the test's commands on the main window as they arrive.
class TestConsole : public QObject {
  Q_OBJECT

 public:
  explicit TestConsole(MainWindowView& window);

 private:
  void OnCommand(const std::string& line);

  MainWindowView& m_window;
  QSocketNotifier* m_notifier;
};

}  // namespace qv::controller
