#pragma once
// The firmware list: the INI file "KrMpgFm.mod" in the Windows directory maps each download mode (a section) to the
// four files of its firmware (keys "ADSP", "VDSP", "FPGA", "MPG"), each named relative to the Windows directory.

#include <cstdint>
#include <string>

namespace qv::manager {

/// A mode's firmware files, each the Windows directory + "\" + the list's value. The MPG file is named by the list
/// but nothing downloads it.
struct FirmwareFiles {
  std::string adsp;
  std::string vdsp;
  std::string fpga;
  std::string mpg;
};

/// Reads the files of `mode` from the firmware list, tracing the list's path and every file. A key that is missing
/// or empty fails with "Nothing Key %s %s" and -31680 (ADSP), -31681 (VDSP), -31682 (FPGA) or -31683 (MPG), the
/// first missing one in that order.
[[nodiscard]] int32_t ReadFirmwareList(const char* mode, FirmwareFiles* out);

}  // namespace qv::manager
