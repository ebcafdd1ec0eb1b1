/*
 * Replaces the screen with a line protocol: each box, file dialog or dialog model is written out
 * as text, and the next line read decides what the user did. ProcessUiServices looks for an active
 * console at each call, so a caller that asks before StartTestConsole gets the Qt services. An
 * empty line is handled as the end of input and closes or cancels whatever is waiting.
 */
#include "platform/ui/TestConsole.h"

#include <cstdlib>
#include <memory>

namespace qv::ui {
namespace {

// Keeps a text on one protocol line: a carriage return or line feed inside it would otherwise look
// like the start of the next message.
std::string Escape(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else {
      out += c;
    }
  }
  return out;
}

const char* IconName(MessageIcon icon) {
  switch (icon) {
    case MessageIcon::kInformation: return "information";
    case MessageIcon::kWarning: return "warning";
    case MessageIcon::kError: return "error";
    case MessageIcon::kQuestion: return "question";
    case MessageIcon::kNone: break;
  }
  return "none";
}

const char* ButtonsName(MessageButtons buttons) {
  switch (buttons) {
    case MessageButtons::kOkCancel: return "okcancel";
    case MessageButtons::kYesNo: return "yesno";
    case MessageButtons::kYesNoCancel: return "yesnocancel";
    case MessageButtons::kOk: break;
  }
  return "ok";
}

/// "<id> <rest>" of a script line after its word.
bool SplitIdAndRest(const std::string& line, size_t from, int* id, std::string* rest) {
  // For "text 12 a b" with from = 5, the space found is the one after 12, so id is 12 and rest is
  // "a b". For "press 7" there is no further space, so rest is empty. atoi gives 0 for a word that
  // is no number, so 0 cannot be used as a control id here.
  const size_t space = line.find(' ', from);
  *id = std::atoi(line.substr(from, space == std::string::npos ? std::string::npos : space - from).c_str());
  *rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  return *id != 0;
}

std::optional<std::string> AskPath(ConsoleChannel& console, const std::string& question) {
  console.Write(question);
  std::string answer = console.ReadLine();
  // A file whose name is exactly "cancel" can be chosen only with a path in front of it.
  if (answer.empty() || answer == "cancel") return std::nullopt;
  return answer;
}

}  // namespace

ConsoleChannel* StartTestConsole() { return ConsoleChannel::Start(); }

UiServices ProcessUiServices() {
  const UiServices screen = QtUiServices();
  ConsoleChannel* console = ConsoleChannel::Active();
  if (!console) return screen;
  // One pair per binary of the process; they keep no state of their own.
  static ConsoleMessageBoxes boxes(*console);
  // Both objects keep a reference to the console found at the first call that gets here, so that
  // console must outlive every use of the returned services.
  static ConsoleFileDialogs files(*console);
  return UiServices{boxes, files, screen.timers};
}

MessageAnswer ConsoleMessageBoxes::Show(const MessageRequest& request) {
  m_console.Write("box " + std::to_string(request.textNumber) + " " + IconName(request.icon) + " " +
                  ButtonsName(request.buttons) + " " + request.caption + "|" + Escape(request.text));
  const std::string answer = m_console.ReadLine();
  if (answer == "yes") return MessageAnswer::kYes;
  if (answer == "no") return MessageAnswer::kNo;
  if (answer == "cancel") return MessageAnswer::kCancel;
  if (answer == "ok") return MessageAnswer::kOk;
  // An empty line or an unknown word counts as closing the box, with the answer that suits its
  // buttons.
  return DismissAnswer(request.buttons);
}

std::optional<std::string> ConsoleFileDialogs::OpenFile(const FileRequest& request) {
  return AskPath(m_console, "file open " + request.title + "|" + request.initialPath);
}

std::optional<std::string> ConsoleFileDialogs::SaveFile(const FileRequest& request) {
  auto path = AskPath(m_console, "file save " + request.title + "|" + request.initialPath);
  // Only a chosen path gets the extension; a cancelled dialog stays nullopt.
  if (path) *path = WithDefaultExtension(*path, request.defaultExtension);
  return path;
}

std::optional<std::string> ConsoleFileDialogs::ChooseFolder(const std::string& title,
                                                            const std::string& initialFolder) {
  return AskPath(m_console, "folder " + title + "|" + initialFolder);
}

int RunDialogFromConsole(DialogModel& model, ConsoleChannel& console) {
  // The model fills its controls here, so this must come before they are listed. They are listed
  // once; the loop below writes no later changes.
  model.OnInitDialog();
  for (const auto& [id, state] : model.Controls()) {
    console.Write("control " + std::to_string(id) + " " + (state.visible ? "1 " : "0 ") +
                  (state.checked ? "1 " : "0 ") + Escape(state.text));
  }
  console.Write("dialog " + model.Caption());
  // Tested after every line, since a "press" can end the dialog just as "ok" can, and an "ok" that
  // the model refuses leaves it running.
  while (!model.Result()) {
    const std::string line = console.ReadLine();
    int id = 0;
    std::string rest;
    if (line.empty() || line == "cancel") {
      model.OnCancel();
      if (line.empty() && !model.Result()) return kEndCancel;  // no more input: a refusing model cannot wait on
    } else if (line == "ok") {
      model.OnOk();
    } else if (line.rfind("set ", 0) == 0 && SplitIdAndRest(line, 4, &id, &rest)) {
      // Any rest other than "1" unchecks the control. A line that matches no branch, or whose id
      // is 0, is skipped without a reply.
      model.UserSetCheck(id, rest == "1");
    } else if (line.rfind("text ", 0) == 0 && SplitIdAndRest(line, 5, &id, &rest)) {
      model.UserSetText(id, rest);
    } else if (line.rfind("press ", 0) == 0 && SplitIdAndRest(line, 6, &id, &rest)) {
      model.OnCommand(id);
    }
  }
  return *model.Result();
}

}  // namespace qv::ui
