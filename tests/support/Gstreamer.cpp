#include "tests/support/Gstreamer.h"

#include "tests/support/Shell.h"

namespace qv::test {

std::string GstDecodeProblems(const std::string& file, int streams) {
  std::string quoted = "'";
  for (char c : file) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  quoted += "'";
  std::string command = "gst-launch-1.0 -q filesrc location=" + quoted + " ! decodebin name=d";
  for (int i = 0; i < streams; ++i) command += " d. ! queue ! fakesink";
  int status = 0;
  const std::string said = ShellOutput(command + " 2>&1", &status);
  if (status == 0 && said.empty()) return {};
  return said + "(exit status " + std::to_string(status) + ")";
}

}  // namespace qv::test
