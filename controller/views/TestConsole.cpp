#include "controller/views/TestConsole.h"

#include <unistd.h>

#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>

#include "controller/views/MainWindowView.h"

namespace qv::controller {
namespace {

// Lines read ahead of the one asked for.
std::string g_pending;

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

bool TakeLine(std::string* line) {
  const size_t end = g_pending.find('\n');
  if (end == std::string::npos) return false;
  *line = g_pending.substr(0, end);
  g_pending.erase(0, end + 1);
  return true;
}

const char* IconName(ui::MessageIcon icon) {
  switch (icon) {
    case ui::MessageIcon::kInformation: return "information";
    case ui::MessageIcon::kWarning: return "warning";
    case ui::MessageIcon::kError: return "error";
    case ui::MessageIcon::kQuestion: return "question";
    case ui::MessageIcon::kNone: break;
  }
  return "none";
}

const char* ButtonsName(ui::MessageButtons buttons) {
  switch (buttons) {
    case ui::MessageButtons::kOkCancel: return "okcancel";
    case ui::MessageButtons::kYesNo: return "yesno";
    case ui::MessageButtons::kYesNoCancel: return "yesnocancel";
    case ui::MessageButtons::kOk: break;
  }
  return "ok";
}

/// "<id> <rest>" of a script line after its word.
bool SplitIdAndRest(const std::string& line, size_t from, int* id, std::string* rest) {
  const size_t space = line.find(' ', from);
  *id = std::atoi(line.substr(from, space == std::string::npos ? std::string::npos : space - from).c_str());
  *rest = space == std::string::npos ? std::string() : line.substr(space + 1);
  return *id != 0;
}

}  // namespace

bool TestModeRequested() {
  const char* mode = std::getenv("QV_CTRL_TEST");
  return mode && std::string(mode) == "1";
}

std::string ReadConsoleLine() {
  std::string line;
  while (!TakeLine(&line)) {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) return {};
    g_pending.append(buffer, static_cast<size_t>(n));
  }
  return line;
}

void WriteConsoleLine(const std::string& line) {
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

ui::MessageAnswer ConsoleBoxes::Show(const ui::MessageRequest& request) {
  WriteConsoleLine("box " + std::to_string(request.textNumber) + " " + IconName(request.icon) + " " +
                   ButtonsName(request.buttons) + " " + request.caption + "|" + Escape(request.text));
  const std::string answer = ReadConsoleLine();
  if (answer == "yes") return ui::MessageAnswer::kYes;
  if (answer == "no") return ui::MessageAnswer::kNo;
  if (answer == "cancel") return ui::MessageAnswer::kCancel;
  return ui::MessageAnswer::kOk;
}

bool RunDialogFromConsole(ui::DialogModel& model) {
  model.OnInitDialog();
  for (const auto& [id, state] : model.Controls()) {
    WriteConsoleLine("control " + std::to_string(id) + " " + (state.visible ? "1 " : "0 ") +
                     (state.checked ? "1 " : "0 ") + Escape(state.text));
  }
  WriteConsoleLine("dialog " + model.Caption());
  while (!model.Result()) {
    const std::string line = ReadConsoleLine();
    int id = 0;
    std::string rest;
    if (line.empty() || line == "cancel") {
      model.OnCancel();
    } else if (line == "ok") {
      model.OnOk();
    } else if (line.rfind("set ", 0) == 0 && SplitIdAndRest(line, 4, &id, &rest)) {
      model.UserSetCheck(id, rest == "1");
    } else if (line.rfind("text ", 0) == 0 && SplitIdAndRest(line, 5, &id, &rest)) {
      model.UserSetText(id, rest);
    } else if (line.rfind("press ", 0) == 0 && SplitIdAndRest(line, 6, &id, &rest)) {
      model.OnCommand(id);
    }
  }
  return model.Result() == ui::kEndOk;
}

TestConsole::TestConsole(MainWindowView& window)
    : QObject(&window), m_window(window), m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this)) {
  m_window.SetDialogRunner([](ui::DialogModel& model, ui::ModelDialog&) { return RunDialogFromConsole(model); });
  connect(m_notifier, &QSocketNotifier::activated, this, [this] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      // The test has gone: nothing more will come.
      m_notifier->setEnabled(false);
      return;
    }
    g_pending.append(buffer, static_cast<size_t>(n));
    std::string line;
    while (TakeLine(&line)) OnCommand(line);
  });
}

void TestConsole::OnCommand(const std::string& line) {
  if (line == "about") {
    m_window.OnAbout();
  } else if (line == "properties") {
    m_window.OnProperties();
  } else if (line == "title") {
    WriteConsoleLine("title " + m_window.windowTitle().toStdString());
  } else if (line == "close") {
    m_window.close();
  }
}

}  // namespace qv::controller
