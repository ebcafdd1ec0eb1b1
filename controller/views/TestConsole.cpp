#include "controller/views/TestConsole.h"

#include <unistd.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSocketNotifier>
#include <cstdio>
#include <cstdlib>
#include <map>

#include "controller/views/ControlId.h"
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

int ConsoleBoxes::Show(const std::string& text, const std::string& caption, uint32_t type) {
  WriteConsoleLine("box " + std::to_string(type) + " " + caption + "|" + Escape(text));
  const std::string answer = ReadConsoleLine();
  if (answer == "yes") return kIdYes;
  if (answer == "no") return kIdNo;
  if (answer == "cancel") return kIdCancel;
  return kIdOk;
}

bool RunDialogFromConsole(QDialog& dialog) {
  // Each control with an id first, in id order: whether it is shown, and its state.
  std::map<int, std::string> controls;
  for (QWidget* control : dialog.findChildren<QWidget*>()) {
    bool numbered = false;
    const int id = control->objectName().toInt(&numbered);
    if (!numbered) continue;
    std::string value;
    if (auto* button = qobject_cast<QAbstractButton*>(control); button && button->isCheckable()) {
      value = button->isChecked() ? "1" : "0";
    } else if (auto* combo = qobject_cast<QComboBox*>(control)) {
      value = combo->currentText().toStdString();
    } else if (auto* label = qobject_cast<QLabel*>(control)) {
      value = label->text().toStdString();
    } else {
      continue;
    }
    controls[id] = std::string(control->isHidden() ? "0 " : "1 ") + value;
  }
  for (const auto& [id, state] : controls) WriteConsoleLine("control " + std::to_string(id) + " " + state);
  WriteConsoleLine("dialog " + dialog.objectName().toStdString());
  for (;;) {
    const std::string line = ReadConsoleLine();
    if (line == "ok" || line.empty()) {
      dialog.done(line == "ok" ? QDialog::Accepted : QDialog::Rejected);
      return line == "ok";
    }
    if (line == "cancel") {
      dialog.done(QDialog::Rejected);
      return false;
    }
    // "set <id> <value>"
    const size_t idEnd = line.find(' ', 4);
    if (line.rfind("set ", 0) != 0 || idEnd == std::string::npos) continue;
    const int id = std::atoi(line.substr(4, idEnd - 4).c_str());
    const QString value = QString::fromStdString(line.substr(idEnd + 1));
    if (auto* button = FindControl<QAbstractButton>(&dialog, id)) {
      // A click, as the operator's, so the dialog's handlers run.
      if (button->isChecked() != (value == QLatin1String("1"))) button->click();
    } else if (auto* combo = FindControl<QComboBox>(&dialog, id)) {
      combo->setEditText(value);
    }
  }
}

TestConsole::TestConsole(MainWindowView& window)
    : QObject(&window), m_window(window), m_notifier(new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, this)) {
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
    m_window.SetDialogRunner({RunDialogFromConsole});
    m_window.OnAbout();
  } else if (line == "properties") {
    m_window.SetDialogRunner({RunDialogFromConsole});
    m_window.OnProperties();
  } else if (line == "title") {
    WriteConsoleLine("title " + m_window.windowTitle().toStdString());
  } else if (line == "close") {
    m_window.close();
  }
}

}  // namespace qv::controller
