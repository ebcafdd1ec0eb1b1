#pragma once
// Writes the board's firmware as the firmware download reads it: for each part a plan names, its file (our DSP
// programs, DspProgram.h; the FPGA configuration as a STAPL program, ConfigurationProgram.h), the MPG file, and the
// firmware list "KrMpgFm.mod" with one section per download mode and "power on".
//
// The contents are made, not stored: each program's words and each configuration's payload follow from the part's
// name, so the same plan always writes the same bytes and different parts always differ. Every part is version
// 1.0. The MPG file holds an MPEG program end code alone, an empty program stream: nothing downloads it.

#include <string>

#include "platform/board/tools/FirmwarePlan.h"

namespace qv::board::tools {

class FirmwareWriter {
 public:
  static constexpr char kListFile[] = "KrMpgFm.mod";

  /// Writes the firmware of `plan` into `windowsDir` (a path of this system, made when missing): the parts and the
  /// MPG file first, the list last, so a list on the disk means its files are there. False with the reason in
  /// *error when a file cannot be written.
  [[nodiscard]] static bool Write(const FirmwarePlan& plan, const std::string& windowsDir, std::string* error);
};

}  // namespace qv::board::tools
