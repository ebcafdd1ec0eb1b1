#pragma once
// Processes a test starts: another program with its console in a file, or this test binary again as a child that
// plays one role, in the manner of LLVM's ProgramTest (the child finds its role in QV_TEST_CHILD and talks to its
// parent over its standard input and output). A process still running when its object goes is killed and reaped,
// so a test that leaves early leaves nothing behind.

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/Wait.h"

namespace qv::test {

/// The role this process plays, or an empty string in the parent.
std::string ChildRole();

class Process {
 public:
  /// Starts the program `argv[0]` with `argv` and `environment` (NAME=value entries). With an empty `console`
  /// the child's standard input and output are pipes to this process (ReadLine, WaitFor, Send); otherwise its
  /// standard output and error both go to the file `console`, made anew.
  Process(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
          const std::string& console = "");
  ~Process();
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;

  /// This process's environment, without the entries named in `without` and without googletest's.
  static std::vector<std::string> Environment(const std::vector<std::string>& without = {});

  bool started() const { return m_pid > 0; }
  pid_t pid() const { return m_pid; }

  /// Reads one line the child wrote to its standard output (without the newline); empty at end of file or when
  /// no whole line came within `limit`.
  std::string ReadLine(std::chrono::milliseconds limit = kWaitLimit);
  /// Reads until the child writes exactly `want` on a line of its own; false at end of file or after `limit`.
  bool WaitFor(const std::string& want, std::chrono::milliseconds limit = kWaitLimit);
  void Send(const std::string& line);
  void Kill();
  /// Waits for the child's end; its exit status, or -1 when it died of a signal.
  int Wait();

 private:
  pid_t m_pid = -1;
  int m_status = 0;
  int m_toChild = -1;
  int m_fromChild = -1;
  bool m_reaped = false;
  std::string m_pending;  // read from the child beyond the last whole line
};

/// This test binary again, as a child that plays `role`: `/proc/self/exe --gtest_filter=<testFilter>` with
/// QV_TEST_CHILD=<role> and the current environment (so it shares this process's roots) less every GTEST_*
/// variable (so a sharded run's child still runs its one case).
class ChildProcess : public Process {
 public:
  ChildProcess(const std::string& testFilter, const std::string& role);
};

/// Starts the running test again as a child that plays `role`.
ChildProcess StartThisTestAs(const std::string& role);

/// In a child: tells the parent something, on a line of its own.
void TellParent(const std::string& line);

/// In a child: waits for a line from the parent (empty when the parent has gone).
std::string HearParent();

}  // namespace qv::test
