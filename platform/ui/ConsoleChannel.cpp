#include "platform/ui/ConsoleChannel.h"

#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <vector>

namespace qv::ui {

class ConsoleChannel::Impl : public QObject {
 public:
  Impl() : m_notifier(STDIN_FILENO, QSocketNotifier::Read, this) {
    connect(&m_notifier, &QSocketNotifier::activated, this, [this] { OnReadable(); });
  }

  std::string ReadLine() {
    while (m_lines.empty() && !m_ended) {
      QEventLoop loop;
      m_waiting.push_back(&loop);
      loop.exec();
      m_waiting.pop_back();
    }
    if (m_lines.empty()) return {};
    std::string line = std::move(m_lines.front());
    m_lines.pop_front();
    Wake();
    return line;
  }

  std::map<std::string, Command> m_commands;

 private:
  void OnReadable() {
    char buffer[4096];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
      // The test has gone: nothing more will come, and every box or dialog still waiting gives up.
      m_notifier.setEnabled(false);
      m_ended = true;
      for (QEventLoop* loop : m_waiting) loop->quit();
      return;
    }
    m_partial.append(buffer, static_cast<size_t>(n));
    for (size_t end; (end = m_partial.find('\n')) != std::string::npos;) {
      m_lines.push_back(m_partial.substr(0, end));
      m_partial.erase(0, end + 1);
    }
    Wake();
  }

  /// Hands waiting lines on: to the innermost box or dialog that waits, or else to the commands, from the event
  /// loop (never from inside the notifier's own call).
  void Wake() {
    if (m_lines.empty()) return;
    if (!m_waiting.empty()) {
      m_waiting.back()->quit();
    } else {
      QMetaObject::invokeMethod(this, [this] { Dispatch(); }, Qt::QueuedConnection);
    }
  }

  void Dispatch() {
    if (m_dispatching) return;  // the outer call goes on with the lines left
    m_dispatching = true;
    while (!m_lines.empty() && m_waiting.empty()) {
      const std::string line = std::move(m_lines.front());
      m_lines.pop_front();
      const size_t space = line.find(' ');
      const auto command = m_commands.find(line.substr(0, space));
      if (command == m_commands.end()) {
        if (!line.empty()) Write("unknown " + line);
        continue;
      }
      command->second(space == std::string::npos ? std::string() : line.substr(space + 1));
    }
    m_dispatching = false;
  }

 public:
  static void Write(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }

 private:
  QSocketNotifier m_notifier;
  std::string m_partial;               // read beyond the last whole line
  std::deque<std::string> m_lines;     // whole lines nobody has taken yet
  std::vector<QEventLoop*> m_waiting;  // the loops of the boxes and dialogs waiting for a line, innermost last
  bool m_ended = false;
  bool m_dispatching = false;
};

namespace {

ConsoleChannel*& Running() {
  static ConsoleChannel* console = nullptr;
  return console;
}

}  // namespace

ConsoleChannel::ConsoleChannel() : m_impl(std::make_unique<Impl>()) {}
ConsoleChannel::~ConsoleChannel() = default;

bool ConsoleChannel::Requested() {
  const char* mode = std::getenv("QV_TEST_CONSOLE");
  return mode && std::string(mode) == "1";
}

ConsoleChannel* ConsoleChannel::Start() {
  if (!Running() && Requested() && QCoreApplication::instance()) {
    // Lives as long as the process: boxes may still be answered while the program shuts down.
    Running() = new ConsoleChannel();
  }
  return Running();
}

ConsoleChannel* ConsoleChannel::Active() { return Running(); }

void ConsoleChannel::Write(const std::string& line) { Impl::Write(line); }

std::string ConsoleChannel::ReadLine() { return m_impl->ReadLine(); }

void ConsoleChannel::Register(const std::string& name, Command command) {
  m_impl->m_commands[name] = std::move(command);
}

}  // namespace qv::ui
