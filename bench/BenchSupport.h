#pragma once
// What the benchmark programs share: the median of their runs, and running a peer program (ffmpeg, plexora) as a
// child and waiting for it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

namespace qv::bench {

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  const size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct RunOptions {
  std::string dir;               // the child's working directory; empty: ours
  bool discardStdout = false;    // its console output thrown away
  double* seconds = nullptr;     // receives the wall time from the start to the end of the child
};

/// Runs args[0] (found on PATH) with `args`; true when it exited with 0.
inline bool RunProgram(std::vector<std::string> args, const RunOptions& options = {}) {
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (options.discardStdout) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  if (!options.dir.empty()) posix_spawn_file_actions_addchdir_np(&actions, options.dir.c_str());
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  if (options.seconds) {
    *options.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace qv::bench
