#pragma once
// The test mode of every Qt program: a test starts the real program as a child process with QV_TEST_CONSOLE=1 under
// Qt's offscreen platform and drives it over its standard input and output, one line at a time, through the
// process's one console (ConsoleChannel). Message boxes, file dialogs and every ModelDialog of the process, the
// settings library's included, are answered there instead of on screen.
//
// The program writes:  "box <text number> <icon> <buttons> <caption>|<text>" for each message box (icon: none,
//                      information, warning, error, question; buttons: ok, okcancel, yesno, yesnocancel; carriage
//                      returns as "\r", line feeds as "\n"), then reads the answer: "ok", "cancel", "yes" or "no";
//                      "file open <title>|<initial path>", "file save <title>|<initial path>" or "folder
//                      <title>|<initial folder>" for each file dialog, then reads the chosen path or "cancel" (a
//                      saved name gets the request's default extension, as on screen);
//                      for each dialog it runs, "control <id> <shown 0|1> <checked 0|1> <text>" for each control
//                      its model holds, then "dialog <caption>", then reads "set <id> <0|1>" (a check box or radio
//                      button as the operator clicks it), "text <id> <text>" (an edit as the operator types it)
//                      and "press <id>" lines until "ok" or "cancel";
//                      and whatever the program's own commands answer.
// The test writes:     the answers, and the program's commands (ConsoleChannel::Register) between them.
// At the end of standard input every box is answered as if closed, every dialog cancelled and every file dialog
// cancelled.

#include <optional>
#include <string>

#include "platform/ui/ConsoleChannel.h"
#include "platform/ui/DialogModel.h"
#include "platform/ui/FileDialogs.h"
#include "platform/ui/MessageBoxes.h"
#include "platform/ui/UiServices.h"

namespace qv::ui {

/// For a program's main, once its QApplication exists: starts the test console when the environment asks for it.
/// The console, or null in normal operation.
ConsoleChannel* StartTestConsole();

/// The services the process shows its boxes and file dialogs with: the test console's while it runs, else Qt's.
/// Timers and the clock are Qt's either way.
[[nodiscard]] UiServices ProcessUiServices();

/// Message boxes answered over the console.
class ConsoleMessageBoxes final : public MessageBoxes {
 public:
  explicit ConsoleMessageBoxes(ConsoleChannel& console) : m_console(console) {}
  [[nodiscard]] MessageAnswer Show(const MessageRequest& request) override;

 private:
  ConsoleChannel& m_console;
};

/// File and folder dialogs answered over the console.
class ConsoleFileDialogs final : public FileDialogs {
 public:
  explicit ConsoleFileDialogs(ConsoleChannel& console) : m_console(console) {}
  [[nodiscard]] std::optional<std::string> OpenFile(const FileRequest& request) override;
  [[nodiscard]] std::optional<std::string> SaveFile(const FileRequest& request) override;
  [[nodiscard]] std::optional<std::string> ChooseFolder(const std::string& title,
                                                        const std::string& initialFolder) override;

 private:
  ConsoleChannel& m_console;
};

/// Runs a dialog's model from the console's lines instead of on screen; the model's result (kEndCancel when the
/// input ended).
[[nodiscard]] int RunDialogFromConsole(DialogModel& model, ConsoleChannel& console);

}  // namespace qv::ui
