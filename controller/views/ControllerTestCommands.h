#pragma once
// The controller's commands in its test mode (platform/ui/TestConsole.h), carried out on its main window:
//   "about", "properties"     the About box and Properties
//   "title"                   answered "title <window title>"
//   "close"                   closes the main window as its close box does
//   "menu <id>"               the menu command <id>, as if chosen (32779 Open Project..., 32773 Save Project As...)
//   "settings <page>"         the settings library's page dialog <page> (qvUiSetting) on the project's settings,
//                             answered "settings <status> <cancelled 0|1>"; after OK the edited settings are the
//                             project's
//   "post-from-thread"        a worker thread posts an event to the window, answered "posted" when it arrives
//   "box-after <ms> <number>" message <number> in a box from a timer <ms> later, answered "box-after <answer>";
//                             as the box opens, "post-from-thread" starts too, so "posted" comes while it waits

#include <QObject>
#include <memory>
#include <thread>

#include "platform/ui/ConsoleChannel.h"
#include "platform/ui/Timers.h"

namespace qv::controller {

class MainWindowView;

class ControllerTestCommands : public QObject {
 public:
  /// Registers the commands with `console`; `window` must outlive this object.
  ControllerTestCommands(ui::ConsoleChannel& console, MainWindowView& window);
  ~ControllerTestCommands() override;

 private:
  void RunSettings(const std::string& arguments);
  void BoxAfter(const std::string& arguments);
  void PostFromThread();

  ui::ConsoleChannel& m_console;
  MainWindowView& m_window;
  std::unique_ptr<ui::Timer> m_boxTimer;
  std::jthread m_worker;  // last: joined before the members it reaches go
};

}  // namespace qv::controller
