#pragma once
// Runs this test binary again as a child that plays one role, in the manner of LLVM's ProgramTest: the child
// finds its role in QV_TEST_CHILD, the parent talks to it over its standard input and output.

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

extern char** environ;

namespace qv::test {

/// The role this process plays, or an empty string in the parent.
inline std::string ChildRole() {
  const char* r = std::getenv("QV_TEST_CHILD");
  return r ? r : "";
}

class ChildProcess {
 public:
  /// Starts `/proc/self/exe --gtest_filter=<testFilter>` with QV_TEST_CHILD=<role> and the current environment.
  ChildProcess(const std::string& testFilter, const std::string& role) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    std::string filter = "--gtest_filter=" + testFilter;
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
      if (std::string(*e).rfind("QV_TEST_CHILD=", 0) != 0) env.emplace_back(*e);
    }
    env.push_back("QV_TEST_CHILD=" + role);
    std::vector<char*> envp;
    for (auto& s : env) envp.push_back(s.data());
    envp.push_back(nullptr);
    char exe[] = "/proc/self/exe";
    char* argv[] = {exe, filter.data(), nullptr};
    if (posix_spawn(&m_pid, exe, &fa, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    m_toChild = in[1];
    m_fromChild = out[0];
  }
  ~ChildProcess() {
    if (m_toChild >= 0) ::close(m_toChild);
    if (m_fromChild >= 0) ::close(m_fromChild);
    if (m_pid > 0 && !m_reaped) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
  }
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  /// Reads one line the child wrote to its standard output (without the newline); empty at end of file.
  std::string ReadLine() {
    std::string line;
    char c;
    while (::read(m_fromChild, &c, 1) == 1) {
      if (c == '\n') return line;
      line.push_back(c);
    }
    return line;
  }
  /// Reads until the child writes exactly `want` on a line of its own; false at end of file.
  bool WaitFor(const std::string& want) {
    for (;;) {
      std::string line = ReadLine();
      if (line == want) return true;
      if (line.empty() && !Alive()) return false;
    }
  }
  void Send(const std::string& line) {
    std::string s = line + "\n";
    [[maybe_unused]] ssize_t n = ::write(m_toChild, s.data(), s.size());
  }
  void Kill() { ::kill(m_pid, SIGKILL); }
  /// Waits for the child's end; its exit status, or -1 when it died of a signal.
  int Wait() {
    if (!m_reaped) {
      ::waitpid(m_pid, &m_status, 0);
      m_reaped = true;
    }
    return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
  }

 private:
  bool Alive() {
    if (!m_reaped && ::waitpid(m_pid, &m_status, WNOHANG) == m_pid) m_reaped = true;
    return !m_reaped;
  }
  pid_t m_pid = -1;
  int m_status = 0;
  int m_toChild = -1;
  int m_fromChild = -1;
  bool m_reaped = false;
};

/// Starts the running test again as a child that plays `role` (it shares this process's roots).
inline ChildProcess StartThisTestAs(const std::string& role) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ChildProcess(std::string(info->test_suite_name()) + "." + info->name(), role);
}

/// In a child: tells the parent something, on a line of its own.
inline void TellParent(const std::string& line) {
  std::string s = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(1, s.data(), s.size());
}

/// In a child: waits for a line from the parent.
inline std::string HearParent() {
  std::string line;
  char c;
  while (::read(0, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace qv::test
