#include "tests/support/Wait.h"

#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <thread>

#include "platform/sys/Completion.h"
#include "tests/support/Files.h"

namespace qv::test {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

bool AwaitThreadWaiting(uint32_t threadId, std::chrono::milliseconds limit) {
  return WaitUntil([threadId] { return sys::IsThreadWaiting(threadId); }, limit);
}

pid_t KernelThreadId() { return ::gettid(); }

namespace {

/// Whether the thread whose /proc folder is `task` sleeps in the kernel.
bool Sleeps(const std::string& task) {
  // "<tid> (<name>) <state> ...": the name may hold spaces and parentheses, the state follows the last ')'.
  const std::string stat = ReadFileText(task + "/stat");
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state == 'S' || state == 'D';
}

}  // namespace

bool IsThreadBlocked(pid_t tid) { return Sleeps("/proc/self/task/" + std::to_string(tid)); }

bool IsProcessBlocked(pid_t pid) {
  std::error_code ec;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    if (!Sleeps(task.path().string())) return false;
    any = true;
  }
  return any;
}

}  // namespace qv::test
