#pragma once
// The project file (".vel"): one encode job, the main settings record and the user settings record behind a
// header, followed by a checksum. Projects are written as version 400 only; versions 100 to 355 are read and
// converted in memory. The user default beside the program and the batch scheduler's job files are the same
// format.
//
// Version 400, 3048 bytes, little-endian:
//   0  magic "KR540/760 Project-File  " (no terminator)   24 version "400"   27 reserved
//   28 u32 3002 (bytes from 38 to the checksum)           32 u16 board type code   34 reserved
//   40 u64 estimated video (or multiplexed) output bytes  48 u64 estimated audio output bytes
//   56 "NTSC" or "PAL "   60 SqvCtrlParam (812)   872 SqvUiParam (2168)   3040 u32 checksum   3044 reserved
// The checksum is the u16 at 32 plus the signed bytes 40-3039, modulo 2^32. Older versions differ in where their
// records sit, how long their settings block is and which bytes their checksum covers (OldProjectVersion).

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "QvMpgUIRecords.h"
#include "controller/ControllerRecords.h"

namespace qv::controller {

constexpr size_t kProjectFileSize = 3048;
constexpr std::string_view kProjectMagic = "KR540/760 Project-File  ";
constexpr uint32_t kProjectRecordSize = 3002;
constexpr size_t kProjectVersionAt = 24;
constexpr size_t kProjectSizeAt = 28;
constexpr size_t kProjectProductAt = 32;
constexpr size_t kProjectVideoBytesAt = 40;
constexpr size_t kProjectAudioBytesAt = 48;
constexpr size_t kProjectStandardAt = 56;
constexpr size_t kProjectCtrlAt = 60;
constexpr size_t kProjectUiAt = 872;
constexpr size_t kProjectChecksumAt = 3040;

using ProjectImage = std::array<uint8_t, kProjectFileSize>;

/// What the header of a written project says besides its fixed parts.
struct ProjectHeader {
  uint16_t product = 0;     // board type code of the board that wrote it
  uint64_t videoBytes = 0;  // estimated video (or multiplexed) output
  uint64_t audioBytes = 0;
  bool ntsc = true;
};

/// The size estimates of the main window, in their own units: the multiplexed output (VOB in kB, or program or
/// transport stream), the video elementary stream in units of 100,000 bytes and the PCM audio file in kB.
struct SizeEstimates {
  uint64_t multiplexed = 0;
  uint64_t video = 0;
  uint64_t audio = 0;
};

/// The two estimates a saved project carries: only for a board with live inputs (type code not 0 or 5), live input
/// and a stop that is not manual; otherwise both 0.
[[nodiscard]] ProjectHeader EstimatedSizes(const SizeEstimates& estimates, uint16_t typeCode, bool fileInput,
                                           uint16_t stopMode);

/// The checksum of a version 400 image.
[[nodiscard]] uint32_t Checksum(const ProjectImage& image);

/// The version 400 image of the two records.
[[nodiscard]] ProjectImage BuildProjectImage(const ProjectHeader& header, const SqvCtrlParam& ctrl,
                                             const SqvUiParam& ui);

/// Writes `image` to `path` (a Windows-style or Linux name) in one piece: a new file is written beside it and
/// renamed over it, so a write that fails leaves the old file as it was. False when nothing was written.
[[nodiscard]] bool WriteProjectImage(const std::string& path, const ProjectImage& image);

/// An older version: its file size, size field, where its records sit and what its checksum covers.
struct OldProjectVersion {
  std::string_view digits;
  uint32_t fileSize;
  uint32_t sizeField;
  uint32_t ctrlAt;         // SqvCtrlParam
  uint32_t settingsAt;     // the old settings block
  uint32_t settingsSize;
  uint32_t checksumAt;
  uint32_t checksumFrom;   // the sum covers the product and bytes checksumFrom .. checksumAt - 1
};

/// The older version of the three digits, or NULL.
[[nodiscard]] const OldProjectVersion* FindOldProjectVersion(std::string_view digits);

/// The checksum of an old file's bytes (`file` holds at least version.checksumAt bytes) by that version's rule
/// equals `expected`.
[[nodiscard]] bool VerifyChecksum(uint32_t expected, const OldProjectVersion& version, std::span<const uint8_t> file);

/// Moves an old file's records into the version 400 places of `image`: the main settings to 60 (with the
/// version's output-format mapping) and the settings block into the user settings at 872 by the version's table,
/// then sets the version's defaults. Every byte of the user settings that neither sets keeps what `image` held
/// there (the loader's raw copy of the old file). `typeCode` chooses the board-dependent defaults.
void ConvertOldProject(const OldProjectVersion& version, std::span<const uint8_t> file, uint16_t typeCode,
                       ProjectImage* image);

/// What the loader expects of a project: the current board type code and the first three characters of the video
/// standard setting.
struct ProjectExpectations {
  uint16_t typeCode = 0;
  std::string vsignal;
};

enum class ProjectLoad {
  kLoaded,
  kCannotOpen,      // the file cannot be opened
  kRefused,         // an old version's file could not be opened again: refused without a message
  kBroken,          // wrong magic, size field, checksum or version, or a file shorter than its version
  kOtherBoard,      // written on a board of another type code
  kOtherStandard,   // version 400 of the other video standard
};

/// Reads the project at `path` and, when it loads, fills both records; otherwise they are left as they were.
[[nodiscard]] ProjectLoad ReadProject(const std::string& path, const ProjectExpectations& expect,
                                      SqvCtrlParam* ctrl, SqvUiParam* ui);

}  // namespace qv::controller
