#pragma once
// Starting the programs of the installation: a sibling found beside the caller (sys::ExecutableDir()), or a
// program at an absolute path (one the class registry names). Never through a shell, never searched for in the
// working folder or on the PATH. The program gets its arguments as a list, an empty standard input, the caller's
// standard output and error, and no other descriptor.
//
// Readiness: a caller may wait until the program says it is ready. The program says so with ReportToStarter (the
// Qt attachment does it with kReadyIdle once the event loop has started and gone idle; a class registered as
// running reports its endpoint); the text reaches the starter over a socket whose path the program finds in its
// environment.
//
// Every started program is reaped as soon as it ends, by a thread of the layer, and its exit code kept, whether or
// not the caller still holds its Child.

#include <sys/types.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::ipc {

namespace detail {
struct ChildState;
}

/// A started program. Copies share the one process; dropping every copy leaves it running.
class Child {
 public:
  Child() = default;
  bool Valid() const { return m_state != nullptr; }
  pid_t Pid() const;
  /// Waits at most `limit` (negative: without end) for the program's end; true once it has ended.
  bool Wait(std::chrono::milliseconds limit) const;
  bool Ended() const { return Wait(std::chrono::milliseconds(0)); }
  /// The exit status, or 128 + the signal's number for a program a signal ended; none while it runs.
  std::optional<int> ExitCode() const;
  /// Ends the program at once (SIGKILL) while it runs; a program that has ended is left alone.
  void Kill() const;

 private:
  friend struct StartAccess;
  std::shared_ptr<detail::ChildState> m_state;
};

struct StartOptions {
  /// Waits until the program reports a text that begins with this one; empty: no wait.
  std::string readyPrefix;
  /// The wait's limit; negative: sys::Timeouts::programReadyMs.
  std::chrono::milliseconds readyLimit{-1};
  /// NAME=value entries added to (or replacing in) the program's environment.
  std::vector<std::string> environment;
};

enum class StartStatus {
  kRunning,   // started, no wait asked for
  kReady,     // started and reported ready
  kExited,    // ended before it reported ready (its exit code in the child)
  kNotReady,  // still running, without a report, when the wait's limit came; left running
  kNotFound,  // no such program beside the caller or at the path
  kFailed,    // it could not be started (error tells why)
};

struct StartResult {
  StartStatus status = StartStatus::kFailed;
  Child child;         // the process, unless kNotFound or kFailed
  std::string report;  // what the program reported (kReady)
  int error = 0;       // an errno value for kNotFound and kFailed
};

/// What a Qt program reports once its event loop has started and gone idle.
inline constexpr char kReadyIdle[] = "idle";

/// Starts `program`: a bare name (no "/") is looked for beside the caller only, an absolute path is taken as it
/// is; a relative path with a "/" is refused (kFailed, EINVAL). `args` follow the program's own path as argv[0].
StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options = {});

/// In a started program: tells the starter `what` when it waits for a report; does nothing otherwise. Any thread.
void ReportToStarter(std::string_view what);

}  // namespace qv::ipc
