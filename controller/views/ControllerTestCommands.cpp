/*
 * Hooks the console's text commands to the main window, so that a test drives the same methods and
 * menu actions an operator would. Commands that answer do so with one console line, written once
 * the work is done. The box timer and the worker thread are members because they outlive the
 * command that starts them, and the worker returns to this object's thread through a queued call
 * before anything is written.
 */
#include "controller/views/ControllerTestCommands.h"

#include <QAction>
#include <QMenuBar>
#include <cstdlib>
#include <sstream>

#include "QvMpgUI.h"
#include "controller/Messages.h"
#include "controller/views/MainWindowView.h"

namespace qv::controller {
namespace {

const char* AnswerName(ui::MessageAnswer answer) {
  switch (answer) {
    case ui::MessageAnswer::kCancel: return "cancel";
    case ui::MessageAnswer::kYes: return "yes";
    case ui::MessageAnswer::kNo: return "no";
    case ui::MessageAnswer::kOk: break;
  }
  return "ok";
}

}  // namespace

ControllerTestCommands::ControllerTestCommands(ui::ConsoleChannel& console, MainWindowView& window)
    : m_console(console), m_window(window) {
  console.Register("about", [this](const std::string&) { m_window.OnAbout(); });
  console.Register("properties", [this](const std::string&) { m_window.OnProperties(); });
  console.Register("title", [this](const std::string&) {
    m_console.Write("title " + m_window.windowTitle().toStdString());
  });
  console.Register("close", [this](const std::string&) { m_window.close(); });
  console.Register("menu", [this](const std::string& id) {
    // The id is matched against the object names the menu actions carry, so "menu 32779" triggers
    // Open Project... and an unknown id triggers nothing.
    for (QAction* action : m_window.findChildren<QAction*>(QString::fromStdString(id))) action->trigger();
  });
  console.Register("settings", [this](const std::string& arguments) { RunSettings(arguments); });
  console.Register("box-after", [this](const std::string& arguments) { BoxAfter(arguments); });
  console.Register("post-from-thread", [this](const std::string&) { PostFromThread(); });
}

void ControllerTestCommands::PostFromThread() {
  // Assigning over an earlier jthread joins it first. That wait is short, since the worker does no
  // more than queue a call.
  m_worker = std::jthread([this] {
    QMetaObject::invokeMethod(this, [this] { m_console.Write("posted"); }, Qt::QueuedConnection);
  });
}

ControllerTestCommands::~ControllerTestCommands() = default;

void ControllerTestCommands::RunSettings(const std::string& arguments) {
  CQvMpgCtrlDlg& model = m_window.Model();
  SqvUiCustom custom{};
  // Without a leading number strtoul gives 0, so a bare "settings" asks for page 0.
  custom.dwPage = static_cast<uint32_t>(std::strtoul(arguments.c_str(), nullptr, 10));
  SqvUiParam in = model.UiParam();
  SqvUiParam out = in;
  SqvUiResult result{};
  const uint16_t status = qvUiSetting(nullptr, model.UiHandle(), &custom, kQvUiOutputVob, &in, &out, &result,
                                      kQvUiTcNonDrop);
  // The edited copy replaces the project's settings only after OK, so a cancelled or failed dialog
  // leaves them as they were.
  if (status == kQvUiOk && !result.isCancelled) model.UiParam() = out;
  m_console.Write("settings " + std::to_string(status) + " " + std::to_string(result.isCancelled));
}

void ControllerTestCommands::BoxAfter(const std::string& arguments) {
  std::istringstream words(arguments);
  int ms = 0;
  uint32_t number = 0;
  words >> ms >> number;
  m_boxTimer = m_window.Ui().timers.CreateTimer();
  m_boxTimer->Start(std::chrono::milliseconds(ms), [this, number] {
    // Stopped before the box opens, because the timer must not fire again while the box waits.
    m_boxTimer->Stop();
    // The worker's event comes while the box waits for its answer.
    PostFromThread();
    const ui::MessageAnswer answer = ShowMessage(m_window.Ui().messages, number, kMesProduct,
                                                 ui::MessageIcon::kInformation, ui::MessageButtons::kOkCancel);
    m_console.Write(std::string("box-after ") + AnswerName(answer));
  });
}

}  // namespace qv::controller
