// qvhost: our editing host on the command line. It lists the compile modules of a folder, and loads one to show
// its start-up, format lists and the results of any selectors; a plug-in's boxes show on screen, or in the test
// mode (QV_TEST_CONSOLE=1) are answered over standard input.
//
//   qvhost [--fail-alloc N] [--give-formats] list [folder]
//   qvhost [--fail-alloc N] [--give-formats] info <plug-in>
//   qvhost [--fail-alloc N] [--give-formats] run <plug-in> <selector>[:<index>|:null]...

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/HostSession.h"
#include "platform/sys/Paths.h"
#include "platform/ui/TestConsole.h"

namespace {

int Usage() {
  std::fputs(
      "usage: qvhost [--fail-alloc N] [--give-formats] list [folder]\n"
      "       qvhost [--fail-alloc N] [--give-formats] info <plug-in>\n"
      "       qvhost [--fail-alloc N] [--give-formats] run <plug-in> <selector>[:<index>|:null]...\n",
      stderr);
  return 3;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication qt(argc, argv);
  qv::ui::StartTestConsole();
  std::vector<std::string> args(argv + 1, argv + argc);
  qv::host::HostSession session([](const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  });
  size_t at = 0;
  for (; at < args.size() && args[at].rfind("--", 0) == 0; ++at) {
    if (args[at] == "--give-formats") {
      session.GiveAudioFormats(true);
    } else if (args[at] == "--fail-alloc" && at + 1 < args.size()) {
      session.FailAllocation(std::atoi(args[++at].c_str()));
    } else {
      return Usage();
    }
  }
  if (at >= args.size()) return Usage();
  const std::string command = args[at++];
  if (command == "list" && args.size() - at <= 1) {
    return session.List(at < args.size() ? args[at] : qv::sys::ExecutableDir());
  }
  if (command == "info" && args.size() - at == 1) return session.Info(args[at]);
  if (command == "run" && args.size() - at >= 1) {
    return session.Run(args[at], std::vector<std::string>(args.begin() + static_cast<long>(at) + 1, args.end()));
  }
  return Usage();
}
