#pragma once
// Which files make up the firmware of each download mode, decided from the mode's name.
//
// A mode name is words joined by '-': the product ("QV-Ruzozududi", "DA-Rararudi5"), then the stream the board
// makes ("R" and a digit, or "TS"), then, for some modes, the video variant ("At" or "Av"), and last the audio
// coder ("KR540", "KR760", "MPEG-Audio"). Each part of the firmware follows one of these:
//   the FPGA configuration the stream     (it multiplexes what the DSPs make):   fpga-r4.stp
//   the VDSP program       the variant    (the video DSP's encoder; "std" none): vdsp-at.dsp
//   the ADSP program       the audio coder (the control DSP runs the audio):     adsp-kr540.dsp
// The product does not count, so a controller's mode and a plug-in's mode of the same stream, variant and coder
// have the same three files, and the download between them loads nothing; two modes that differ only in the
// variant differ only in the VDSP program, so the download between them leaves the FPGA alone. Every mode names
// the one MPG file, which nothing downloads.
//
// The section "power on" stands for a board whose mode is not recorded, which holds no firmware: its four files
// are named by no mode and are never written, so that every mode downloads all three parts onto such a board.
//
// File names are relative to the Windows directory, in the folder kFolder, written with '\' as the list's readers
// expect.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace qv::board::tools {

/// The files of one section of the firmware list, each relative to the Windows directory.
struct ModeFiles {
  std::string mode;
  std::string adsp;
  std::string vdsp;
  std::string fpga;
  std::string mpg;
  bool operator==(const ModeFiles&) const = default;
};

/// The firmware of one part: its file and the name its identity carries (the file's name without its folder and
/// extension).
struct FirmwarePart {
  std::string file;
  std::string name;
};

class FirmwarePlan {
 public:
  static constexpr char kFolder[] = "QvFirmware";
  static constexpr char kPowerOn[] = "power on";
  /// A mode name travels in a 32-byte field with its NUL.
  static constexpr size_t kMaxModeLength = 31;

  /// The plan for `modes`, in their order, then "power on". Nothing, with the reason in *error, when there is no
  /// mode, or a name is longer than kMaxModeLength, holds a bracket or a character that is not printable, has no
  /// stream word or nothing after its stream (and variant), or comes twice.
  [[nodiscard]] static std::optional<FirmwarePlan> Make(const std::vector<std::string>& modes, std::string* error);

  /// One section per mode, in the order given, and "power on" last.
  const std::vector<ModeFiles>& Sections() const { return m_sections; }
  /// The distinct parts the modes name, each once, in the order first named; "power on"'s are not among them.
  const std::vector<FirmwarePart>& Adsp() const { return m_adsp; }
  const std::vector<FirmwarePart>& Vdsp() const { return m_vdsp; }
  const std::vector<FirmwarePart>& Fpga() const { return m_fpga; }
  const std::string& Mpg() const { return m_mpg; }

 private:
  std::vector<ModeFiles> m_sections;
  std::vector<FirmwarePart> m_adsp, m_vdsp, m_fpga;
  std::string m_mpg;
};

}  // namespace qv::board::tools
