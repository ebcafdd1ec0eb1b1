/*
 * Starts programs with posix_spawn, follows each to its end and can wait until it reports that it
 * is ready. StartProgram settles the path, opens a listening socket if a report is wanted, spawns
 * the program and gives its ChildState to the Reaper. The Reaper's thread collects the exit code
 * and wakes whoever waits in Child; the state is shared between the two, so it outlives either.
 * ReportToStarter is the other side, run in the started program, which finds the socket's path in
 * its environment.
 */
#include "platform/ipc/ProgramStart.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/ipc/Transport.h"
#include "platform/sys/Paths.h"
#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/UniqueFd.h"

extern char** environ;

namespace qv::ipc {

namespace detail {

struct ChildState {
  pid_t pid = -1;
  sys::UniqueFd pidfd;  // readable once the process has ended; signals go through it, never to a reused pid
  // Guards hasEnded and exitCode, which the reaping thread writes while holders of a Child read
  // them.
  std::mutex mutex;
  std::condition_variable ended;
  bool hasEnded = false;
  int exitCode = 0;
};

}  // namespace detail

struct StartAccess {
  static Child Make(std::shared_ptr<detail::ChildState> state) {
    Child child;
    child.m_state = std::move(state);
    return child;
  }
};

namespace {

using detail::ChildState;
using Clock = std::chrono::steady_clock;

constexpr char kStarterSocketVariable[] = "QV_STARTER_SOCKET";
constexpr uint32_t kReportKind = 1;

int PidfdOpen(pid_t pid) { return static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)); }

/// Reaps every started program as soon as it ends: one thread that waits on the programs' pidfds.
class Reaper {
 public:
  Reaper() : m_wake(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}
  // The wake-up gets the thread out of its endless poll so that it sees m_stop and can be joined.
  ~Reaper() {
    {
      std::lock_guard lock(m_mutex);
      m_stop = true;
    }
    Wake();
    if (m_thread.joinable()) m_thread.join();
  }

  void Add(std::shared_ptr<ChildState> child) {
    {
      std::lock_guard lock(m_mutex);
      m_children.push_back(std::move(child));
      // Started with the first program, and under the lock, so two callers cannot both start it.
      if (!m_thread.joinable()) m_thread = std::thread([this] { Run(); });
    }
    Wake();
  }

 private:
  void Wake() {
    const uint64_t one = 1;
    (void)!::write(m_wake.Get(), &one, sizeof one);
  }

  void Run() {
    for (;;) {
      // Works on a copy of the list: the lock is not held during the poll, so Add never waits for
      // it, and the shared pointers keep the pidfds open meanwhile.
      std::vector<std::shared_ptr<ChildState>> children;
      {
        std::lock_guard lock(m_mutex);
        if (m_stop) return;
        children = m_children;
      }
      // Entry 0 is the wake-up descriptor, so the program at index i of `children` is at i + 1
      // here.
      std::vector<pollfd> fds{{m_wake.Get(), POLLIN, 0}};
      for (const auto& child : children) fds.push_back({child->pidfd.Get(), POLLIN, 0});
      if (sys::RetryAfterSignal(-1, ::poll, fds.data(), fds.size(), -1) < 0) continue;
      // The counter must be read back to zero, or the eventfd would stay readable and the loop
      // would spin.
      if (fds[0].revents) {
        uint64_t count;
        (void)!::read(m_wake.Get(), &count, sizeof count);
      }
      for (size_t i = 1; i < fds.size(); ++i) {
        if (fds[i].revents) Reap(children[i - 1]);
      }
    }
  }

  void Reap(const std::shared_ptr<ChildState>& child) {
    int status = 0;
    if (sys::RetryAfterSignal(-1, ::waitpid, child->pid, &status, WNOHANG) != child->pid) return;
    {
      std::lock_guard lock(child->mutex);
      child->hasEnded = true;
      // A program ended by SIGKILL, signal 9, gets 128 + 9 = 137.
      child->exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }
    child->ended.notify_all();
    // Taken only after the child's own lock is released, so the two are never held together. The
    // entry has to go because an ended program's pidfd stays readable and would end every later
    // poll at once.
    std::lock_guard lock(m_mutex);
    std::erase(m_children, child);
  }

  sys::UniqueFd m_wake;
  std::mutex m_mutex;
  std::vector<std::shared_ptr<ChildState>> m_children;
  bool m_stop = false;
  std::thread m_thread;  // last: joined before the members it uses go
};

Reaper& TheReaper() {
  static Reaper reaper;
  return reaper;
}

// An entry without "=" is its own name, since substr then takes the whole text.
std::string VariableName(const std::string& entry) { return entry.substr(0, entry.find('=')); }

/// The caller's environment with `added`. The layer's hand-over variables reach only the program they were set
/// for, never one that program starts in turn.
std::vector<std::string> ChildEnvironment(const std::vector<std::string>& added) {
  // Inherited entries with these names are left out before `added` goes in unfiltered, so an added
  // value replaces the inherited one and a starter socket set for this program still reaches it.
  std::vector<std::string> names{kStarterSocketVariable, "QV_AUTOMATION_ENDPOINT"};
  for (const auto& entry : added) names.push_back(VariableName(entry));
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    const std::string entry(*e);
    if (std::find(names.begin(), names.end(), VariableName(entry)) == names.end()) env.push_back(entry);
  }
  env.insert(env.end(), added.begin(), added.end());
  return env;
}

// The pointers lead into `texts`, which must stay alive and unchanged while they are used. The
// null at the end is how posix_spawn finds the end of the list.
std::vector<char*> Pointers(std::vector<std::string>& texts) {
  std::vector<char*> out;
  for (auto& text : texts) out.push_back(text.data());
  out.push_back(nullptr);
  return out;
}

/// Spawns `path` with `argv` and `env`: standard input from /dev/null, output and error inherited, every other
/// descriptor closed, default signal mask and SIGPIPE.
int Spawn(const std::string& path, std::vector<std::string> argv, std::vector<std::string> env, pid_t* pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, pipe;
  sigemptyset(&none);
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  // A blocked signal or an ignored SIGPIPE would otherwise be inherited by the new program.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &pipe);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  auto argp = Pointers(argv);
  auto envp = Pointers(env);
  // posix_spawn returns the error number itself, so errno is not consulted.
  const int rc = ::posix_spawn(pid, path.c_str(), &actions, &attr, argp.data(), envp.data());
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  return rc;
}

/// Waits for a report that begins with `prefix` on `listener`, or the child's end, or `deadline`.
StartStatus AwaitReport(Listener& listener, const Child& child, int pidfd, const std::string& prefix,
                        Clock::time_point deadline, std::string* report) {
  // Kept from pass to pass, because a connection may arrive before its report or deliver it in
  // pieces.
  std::vector<std::unique_ptr<Connection>> peers;
  // One pass over what is there now: new connections and their frames. True when the report came.
  auto collect = [&]() {
    while (sys::UniqueFd fd = listener.Accept()) peers.push_back(std::make_unique<Connection>(std::move(fd), 1));
    for (auto it = peers.begin(); it != peers.end();) {
      // The result is acted on only after the frames are taken: a program that reports and closes
      // at once gives an ended connection whose report is still in the buffer.
      const auto read = (*it)->ReadAvailable();
      Frame frame;
      while ((*it)->NextFrame(frame)) {
        std::string text(frame.payload.begin(), frame.payload.end());
        if (text.compare(0, prefix.size(), prefix) == 0) {
          *report = std::move(text);
          return true;
        }
      }
      it = read == Connection::ReadResult::kOk ? it + 1 : peers.erase(it);
    }
    return false;
  };
  for (;;) {
    if (collect()) return StartStatus::kReady;
    // The order matters below: listener first, pidfd second, then the connections.
    std::vector<pollfd> fds{{listener.fd(), POLLIN, 0}, {pidfd, POLLIN, 0}};
    for (const auto& peer : peers) fds.push_back({peer->fd(), POLLIN, 0});
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return StartStatus::kNotReady;
    if (sys::RetryAfterSignal(-1, ::poll, fds.data(), fds.size(), static_cast<int>(left)) < 0) continue;
    if (fds[1].revents) {
      // Ended: a report it sent just before counts still.
      if (collect()) return StartStatus::kReady;
      // The pidfd can turn readable before the Reaper has stored the exit code; waiting for it
      // means a caller told kExited finds the code in the child.
      child.Wait(std::chrono::milliseconds(-1));
      return StartStatus::kExited;
    }
  }
}

}  // namespace

pid_t Child::Pid() const { return m_state ? m_state->pid : -1; }

// The condition is tested before sleeping and after each wake-up, so an end that came earlier is
// not missed. An empty Child counts as ended.
bool Child::Wait(std::chrono::milliseconds limit) const {
  if (!m_state) return true;
  std::unique_lock lock(m_state->mutex);
  if (limit.count() < 0) {
    m_state->ended.wait(lock, [&] { return m_state->hasEnded; });
    return true;
  }
  return m_state->ended.wait_for(lock, limit, [&] { return m_state->hasEnded; });
}

std::optional<int> Child::ExitCode() const {
  if (!m_state) return std::nullopt;
  std::lock_guard lock(m_state->mutex);
  if (!m_state->hasEnded) return std::nullopt;
  return m_state->exitCode;
}

void Child::Kill() const {
  if (!m_state) return;
  std::lock_guard lock(m_state->mutex);
  // If the program has ended but is not yet recorded, the signal just fails; the pidfd cannot lead
  // to another process.
  if (!m_state->hasEnded) ::syscall(SYS_pidfd_send_signal, m_state->pidfd.Get(), SIGKILL, nullptr, 0);
}

StartResult StartProgram(const std::string& program, const std::vector<std::string>& args,
                         const StartOptions& options) {
  StartResult result;
  std::string path;
  if (!program.empty() && program.front() == '/') {
    path = program;
  } else if (program.empty() || program.find('/') != std::string::npos) {
    result.error = EINVAL;
    return result;
  } else {
    const std::string dir = sys::ExecutableDir();
    if (dir.empty()) {
      result.error = ENOENT;
      return result;
    }
    path = dir + "/" + program;
  }
  if (::access(path.c_str(), X_OK) != 0) {
    result.status = StartStatus::kNotFound;
    result.error = errno;
    return result;
  }

  std::vector<std::string> env = options.environment;
  std::unique_ptr<Listener> listener;
  if (!options.readyPrefix.empty()) {
    // Together with the process id this keeps concurrent starts apart: the second one in process
    // 812 uses the name "812-2".
    static std::atomic<uint64_t> s_counter{0};
    std::string error;
    const std::string folder = SocketFolder("start", &error);
    if (folder.empty()) {
      result.error = EACCES;
      return result;
    }
    const std::string socket =
        SocketPath(folder, std::to_string(::getpid()) + "-" + std::to_string(++s_counter));
    // Must listen before the program is spawned, so that even a report sent at once finds the
    // socket; the connection waits in the backlog until it is accepted.
    listener = Listener::Listen(socket, &error);
    if (!listener) {
      result.error = EADDRINUSE;
      return result;
    }
    env.push_back(std::string(kStarterSocketVariable) + "=" + socket);
  }

  std::vector<std::string> argv{path};
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = -1;
  if (int rc = Spawn(path, std::move(argv), ChildEnvironment(env), &pid); rc != 0) {
    result.status = rc == ENOENT ? StartStatus::kNotFound : StartStatus::kFailed;
    result.error = rc;
    return result;
  }
  auto state = std::make_shared<ChildState>();
  state->pid = pid;
  state->pidfd = sys::UniqueFd(PidfdOpen(pid));
  // Stays open during the wait below, because result.child holds the state that owns it.
  const int pidfd = state->pidfd.Get();
  // Has to come before the wait for a report, which relies on the Reaper to record an early end.
  TheReaper().Add(state);
  result.child = StartAccess::Make(std::move(state));
  if (!listener) {
    result.status = StartStatus::kRunning;
    return result;
  }
  const auto limit = options.readyLimit.count() >= 0
                         ? options.readyLimit
                         : std::chrono::milliseconds(sys::CurrentTimeouts().programReadyMs);
  result.status =
      AwaitReport(*listener, result.child, pidfd, options.readyPrefix, Clock::now() + limit, &result.report);
  return result;
}

void ReportToStarter(std::string_view what) {
  const char* path = std::getenv(kStarterSocketVariable);
  if (!path || !*path) return;
  sys::UniqueFd fd = ConnectTo(path);
  // When the starter has given up, its listener is gone, the connect fails and the report is
  // dropped.
  if (!fd) return;
  Connection conn(std::move(fd), kReportKind);
  // A few bytes on a fresh connection: the socket takes them at once.
  (void)conn.Send(kReportKind, std::span(reinterpret_cast<const uint8_t*>(what.data()), what.size()));
}

}  // namespace qv::ipc
