#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <utility>

extern char** environ;

namespace qv::test {

std::string ChildRole() {
  const char* r = std::getenv("QV_TEST_CHILD");
  return r ? r : "";
}

Process::Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                 const std::string& console) {
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  int in[2] = {-1, -1}, out[2] = {-1, -1};
  const bool pipes = console.empty();
  if (pipes) {
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
      posix_spawn_file_actions_destroy(&fa);
      for (int fd : {in[0], in[1], out[0], out[1]}) {
        if (fd >= 0) ::close(fd);
      }
      return;
    }
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
  } else {
    posix_spawn_file_actions_addopen(&fa, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&fa, 1, 2);
  }
  std::vector<std::string> args = argv, env = environment;
  std::vector<char*> argp, envp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  if (argp[0] == nullptr || posix_spawn(&m_pid, argp[0], &fa, nullptr, argp.data(), envp.data()) != 0) m_pid = -1;
  posix_spawn_file_actions_destroy(&fa);
  if (pipes) {
    ::close(in[0]);
    ::close(out[1]);
    m_toChild = in[1];
    m_fromChild = out[0];
  }
}

Process::~Process() {
  if (m_toChild >= 0) ::close(m_toChild);
  if (m_fromChild >= 0) ::close(m_fromChild);
  if (m_pid > 0 && !m_reaped) {
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
  }
}

// googletest's variables (a shard's index and count, an output file, a filter) never pass on: a re-run of this
// binary would skip its case or write over the parent's files.
std::vector<std::string> Process::Environment(const std::vector<std::string>& without) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    bool dropped = entry.rfind("GTEST_", 0) == 0;
    for (const std::string& name : without) dropped = dropped || entry.rfind(name + "=", 0) == 0;
    if (!dropped) env.push_back(entry);
  }
  return env;
}

std::string Process::ReadLine(std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    if (const size_t eol = m_pending.find('\n'); eol != std::string::npos) {
      std::string line = m_pending.substr(0, eol);
      m_pending.erase(0, eol + 1);
      return line;
    }
    if (m_fromChild < 0) return "";
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return "";
    pollfd p{m_fromChild, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return "";
    char buffer[256];
    const ssize_t n = ::read(m_fromChild, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {  // end of file: a last line without its newline still counts
      std::string line;
      line.swap(m_pending);
      ::close(m_fromChild);
      m_fromChild = -1;
      return line;
    }
    m_pending.append(buffer, static_cast<size_t>(n));
  }
}

bool Process::WaitFor(const std::string& want, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return false;
    const std::string line = ReadLine(left);
    if (line == want) return true;
    if (line.empty() && m_fromChild < 0) return false;
  }
}

void Process::Send(const std::string& line) {
  const std::string s = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(m_toChild, s.data(), s.size());
}

void Process::Kill() {
  if (m_pid > 0 && !m_reaped) ::kill(m_pid, SIGKILL);
}

int Process::Wait() {
  if (m_pid <= 0) return -1;
  if (!m_reaped) {
    while (::waitpid(m_pid, &m_status, 0) < 0 && errno == EINTR) {
    }
    m_reaped = true;
  }
  return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1;
}

namespace {

std::vector<std::string> ChildEnvironment(const std::string& role) {
  std::vector<std::string> env = Process::Environment({"QV_TEST_CHILD"});
  env.push_back("QV_TEST_CHILD=" + role);
  return env;
}

}  // namespace

ChildProcess::ChildProcess(const std::string& testFilter, const std::string& role)
    : Process({"/proc/self/exe", "--gtest_filter=" + testFilter}, ChildEnvironment(role)) {}

ChildProcess StartThisTestAs(const std::string& role) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  return ChildProcess(std::string(info->test_suite_name()) + "." + info->name(), role);
}

void TellParent(const std::string& line) {
  const std::string s = line + "\n";
  [[maybe_unused]] ssize_t n = ::write(1, s.data(), s.size());
}

std::string HearParent() {
  std::string line;
  char c;
  while (::read(0, &c, 1) == 1 && c != '\n') line.push_back(c);
  return line;
}

}  // namespace qv::test
