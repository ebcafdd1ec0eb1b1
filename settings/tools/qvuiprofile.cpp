// qvuiprofile --install FILE: puts the settings profile that comes with the installation (FILE) into the Windows
// directory under $QV_ROOT, when no profile is there yet, so that a fresh installation encodes with its presets and
// register tables. A profile already there is kept.
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "settings/SettingsProfile.h"

int main(int argc, char** argv) {
  qv::sys::ApplyTimeoutsFromEnvironment();
  if (argc != 3 || std::strcmp(argv[1], "--install") != 0) {
    std::fprintf(stderr, "usage: qvuiprofile --install FILE\n");
    return 2;
  }
  bool installed = false;
  std::string error;
  if (!qv::settings::InstallProfile(argv[2], &installed, &error)) {
    std::fprintf(stderr, "qvuiprofile: %s\n", error.c_str());
    return 1;
  }
  std::printf("qvuiprofile: the settings profile %s in %s\n", installed ? "is installed" : "is already",
              qv::sys::WindowsDir().c_str());
  return 0;
}
