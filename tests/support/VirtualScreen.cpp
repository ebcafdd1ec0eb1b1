#include "tests/support/VirtualScreen.h"

#include <signal.h>

#include <cstdlib>
#include <filesystem>

#include "tests/support/Shell.h"
#include "tests/support/Wait.h"

namespace qv::test {

namespace {

// A test that aborts (a sanitizer's report, a crash) runs no destructor: the server and the window manager are
// killed with it, or they would hold the test's output open and keep CTest waiting for them.
const char* const kDieWithTheTest[] = {"/usr/bin/setpriv", "--pdeathsig", "KILL", "--"};

}  // namespace

VirtualScreen::VirtualScreen(int width, int height) {
  // -displayfd: the server picks a free display and writes its number on its standard output once it listens.
  const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
  m_server = std::make_unique<Process>(
      std::vector<std::string>{kDieWithTheTest[0], kDieWithTheTest[1], kDieWithTheTest[2], kDieWithTheTest[3],
                               "/usr/bin/Xvfb", "-displayfd", "1", "-screen", "0", screen, "-nolisten", "tcp"},
      Process::Environment());
  if (!m_server->started()) return;
  const std::string number = m_server->ReadLine();
  if (number.empty()) return;
  m_display = ":" + number;
  std::vector<std::string> env = Process::Environment({"DISPLAY"});
  env.push_back("DISPLAY=" + m_display);
  const std::string log = (std::filesystem::temp_directory_path() / ("qv-openbox-" + number + ".log")).string();
  m_manager = std::make_unique<Process>(std::vector<std::string>{kDieWithTheTest[0], kDieWithTheTest[1],
                                                                  kDieWithTheTest[2], kDieWithTheTest[3],
                                                                  "/usr/bin/openbox", "--sm-disable"},
                                        env, log);
  if (!m_manager->started()) return;
  // The window manager announces itself on the root window when it has taken the screen.
  m_ready = WaitUntil([this] {
    return ShellOutput("xprop -display " + m_display + " -root _NET_SUPPORTING_WM_CHECK 2>/dev/null")
               .find("window id") != std::string::npos;
  });
}

VirtualScreen::~VirtualScreen() {
  // Ended politely, so the server removes its lock file and socket.
  for (auto* process : {m_manager.get(), m_server.get()}) {
    if (process && process->started()) {
      ::kill(process->pid(), SIGTERM);
      (void)process->Wait();
    }
  }
}

std::string VirtualScreen::FrameExtents(unsigned long windowId) const {
  const std::string out = ShellOutput("xprop -display " + m_display + " -id " + std::to_string(windowId) +
                                      " _NET_FRAME_EXTENTS 2>/dev/null");
  const size_t equals = out.find(" = ");
  if (equals == std::string::npos) return {};
  std::string extents = out.substr(equals + 3);
  while (!extents.empty() && extents.back() == '\n') extents.pop_back();
  return extents == "0, 0, 0, 0" ? std::string() : extents;
}

unsigned long VirtualScreen::AwaitFramedWindow(const std::string& title) const {
  unsigned long id = 0;
  const bool framed = WaitUntil([&] {
    const std::string found = ShellOutput("DISPLAY=" + m_display + " xdotool search --onlyvisible --name '^" + title +
                                            "$' 2>/dev/null");
    id = std::strtoul(found.c_str(), nullptr, 10);
    return id != 0 && !FrameExtents(id).empty();
  });
  return framed ? id : 0;
}

}  // namespace qv::test
