// qvfirmware: writes the board's firmware and its firmware list.
//
//   qvfirmware [SOURCES] --to DIR [MODE...]     into DIR, replacing what is there
//   qvfirmware [SOURCES] --install [MODE...]    into the Windows directory under $QV_ROOT, when its firmware list
//                                               is missing
//
// The download modes come from the sources and the arguments, in that order. Sources:
//   --message-table FILE   the settings library's message table data (settings/messages/messages.tsv): its
//                          download-mode names
//   --modes FILE           one name a line

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/board/tools/FirmwarePlan.h"
#include "platform/board/tools/FirmwareWriter.h"
#include "platform/board/tools/ModeNames.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"

namespace {

using qv::board::tools::FirmwarePlan;
using qv::board::tools::FirmwareWriter;

int Usage() {
  std::fprintf(stderr,
               "usage: qvfirmware [--message-table FILE] [--modes FILE] (--to DIR | --install) [MODE...]\n");
  return 2;
}

bool ReadModes(const std::string& file, std::vector<std::string>* modes) {
  std::ifstream in(file);
  if (!in) return false;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) modes->push_back(line);
  }
  return !in.bad();
}

}  // namespace

int main(int argc, char** argv) {
  qv::sys::ApplyTimeoutsFromEnvironment();
  std::vector<std::string> modes;
  std::string dir;
  bool install = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--message-table" && i + 1 < argc) {
      std::string error;
      const auto names = qv::board::tools::ReadModeNames(argv[++i], &error);
      if (!names) {
        std::fprintf(stderr, "qvfirmware: %s\n", error.c_str());
        return 1;
      }
      modes.insert(modes.end(), names->begin(), names->end());
    } else if (arg == "--modes" && i + 1 < argc) {
      if (!ReadModes(argv[++i], &modes)) {
        std::fprintf(stderr, "qvfirmware: cannot read %s\n", argv[i]);
        return 1;
      }
    } else if (arg == "--to" && i + 1 < argc) {
      dir = argv[++i];
    } else if (arg == "--install") {
      install = true;
    } else if (arg.rfind("--", 0) == 0) {
      return Usage();
    } else {
      modes.push_back(arg);
    }
  }
  if (install == !dir.empty()) return Usage();
  if (install) {
    dir = qv::sys::WindowsDir();
    if (std::filesystem::exists(dir + "/" + FirmwareWriter::kListFile)) {
      std::printf("qvfirmware: the firmware is installed in %s\n", dir.c_str());
      return 0;
    }
  }
  std::string error;
  const auto plan = FirmwarePlan::Make(modes, &error);
  if (!plan || !FirmwareWriter::Write(*plan, dir, &error)) {
    std::fprintf(stderr, "qvfirmware: %s\n", error.c_str());
    return 1;
  }
  std::printf("qvfirmware: %zu download modes, %zu ADSP, %zu VDSP and %zu FPGA files in %s\n",
              plan->Sections().size() - 1, plan->Adsp().size(), plan->Vdsp().size(), plan->Fpga().size(), dir.c_str());
  return 0;
}
