#pragma once
// The line channel of the test console: one per process, in a small shared library of its own, so that a dialog
// shown by any binary of the process (the program, the settings library) is answered over the same standard input
// and output. It is served from the event loop: a socket notifier reads standard input, so timers, posted events
// and worker threads keep running while the console waits for its next line.
//
// Lines that no box or dialog is waiting for are commands: the first word names a command the program registered,
// the rest of the line is its arguments. A command that runs a box or a dialog gets the lines that follow it;
// "unknown <line>" answers a command nobody registered. See TestConsole.h for what boxes and dialogs write and read.

#include <functional>
#include <memory>
#include <string>

#define QV_CONSOLE_API __attribute__((visibility("default")))

namespace qv::ui {

class QV_CONSOLE_API ConsoleChannel {
 public:
  using Command = std::function<void(const std::string& arguments)>;

  /// True when the environment asks for the test console: QV_TEST_CONSOLE=1 (the tests also choose Qt's offscreen
  /// platform).
  [[nodiscard]] static bool Requested();
  /// Starts the process's console on the calling thread, which runs the Qt event loop (a QCoreApplication must
  /// exist), when it is requested and not yet started. The running console, or null when none is requested.
  static ConsoleChannel* Start();
  /// The running console, or null. Any binary of the process sees the same one.
  [[nodiscard]] static ConsoleChannel* Active();

  /// Writes one line (a carriage return or a line feed inside `line` should be escaped by the caller).
  void Write(const std::string& line);
  /// The next line for a box or dialog that waits for its answer: runs the event loop until a line comes. Empty at
  /// the end of standard input. GUI thread only; nests (a box raised while another waits gets the next line).
  [[nodiscard]] std::string ReadLine();
  /// Makes `command` answer the lines whose first word is `name` (replacing one of the same name).
  void Register(const std::string& name, Command command);

  ConsoleChannel(const ConsoleChannel&) = delete;
  ConsoleChannel& operator=(const ConsoleChannel&) = delete;

 private:
  class Impl;
  ConsoleChannel();
  ~ConsoleChannel();
  std::unique_ptr<Impl> m_impl;
};

}  // namespace qv::ui
