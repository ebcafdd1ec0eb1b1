#pragma once

#include <string>

#include "platform/kernel/NtDefs.h"

namespace qv::board {

/// What a powered board holds between one process and the next: which DSP programs and which FPGA configuration
/// are loaded, each named by an identity ("" when none is).
struct LoadedFirmware {
  std::string adsp;  // the ADSP program, run by the DSP since its last reset
  std::string vdsp;  // the VDSP program, sent to the video DSP
  std::string fpga;  // the FPGA configuration, as the FPGA's JTAG port names it
  bool operator==(const LoadedFirmware&) const = default;
};

/// The file that keeps a board's LoadedFirmware beside the volatile registry keys, in the runtime directory, so
/// that it vanishes with a restart of the machine as a board's memory does when the power goes. One file per
/// board slot; it is replaced whole on every change, so a reader sees the old state or the new.
class BoardStateFile {
 public:
  /// The file of the board in `device` of `bus`, under the runtime directory as it is now.
  BoardStateFile(ULONG bus, ULONG device);

  const std::string& Path() const { return m_path; }

  /// The state in the file; a blank board when there is no file or it cannot be read as one.
  LoadedFirmware Load() const;
  /// Writes the state; 0 or the errno of the step that failed.
  [[nodiscard]] int Save(const LoadedFirmware& state) const;

 private:
  std::string m_dir;
  std::string m_path;
};

}  // namespace qv::board
