#include "tests/support/Shell.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

namespace qv::test {
namespace {

int ExitStatus(int raw) { return raw != -1 && WIFEXITED(raw) ? WEXITSTATUS(raw) : -1; }

}  // namespace

int RunShell(const std::string& command) { return ExitStatus(std::system(command.c_str())); }

std::string ShellOutput(const std::string& command, int* status) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) {
    if (status) *status = -1;
    return out;
  }
  char buffer[4096];
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
  const int raw = ::pclose(pipe);
  if (status) *status = ExitStatus(raw);
  return out;
}

std::string Capture(const std::string& command) {
  int status = -1;
  std::string out = ShellOutput(command, &status);
  return status == 0 ? out : "<failed: " + command + ">";
}

bool Ffmpeg(const std::string& arguments) { return RunShell("ffmpeg -nostdin -v error -y " + arguments) == 0; }

}  // namespace qv::test
