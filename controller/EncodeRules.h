#pragma once
// The rules of the encode start that depend on settings alone: the audio code, the rate conversion, the video mode
// code, the output format bits and which path each output pointer carries, the board firmware's download mode, the
// append records, the named-pipe test and the size text of the encode dialogs.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "QvMpgRecords.h"

namespace qv::controller {

/// Stream types of the AVI/WAV reader.
constexpr uint32_t kStreamVideo = 0x73646976;  // "vids"
constexpr uint32_t kStreamAudio = 0x73647561;  // "auds"

/// A reader's failure reaches the error dialog as this code, in this module, with the reader's result as detail.
constexpr int32_t kErrMediaReader = -51000;
constexpr uint32_t kModuleReader = 0;
/// The module of the controller's own calls.
constexpr uint32_t kModuleController = 1;

/// Audio-format radios (1147-1149).
enum AudioRadio : int { kRadioPcm = 0, kRadioMpeg = 1, kRadioDolby = 2 };

/// The audio code of the radio and the sampling-rate index (0 48 kHz, 1 44.1 kHz, 2 32 kHz, 3 Auto): 0 PCM, 1-4
/// Dolby Digital, 5-8 MPEG audio; 0 for any other radio or an index outside 0-3.
[[nodiscard]] uint16_t AudioCodeOf(int radio, int samplingIndex);

/// True when audio at `rate` Hz must be converted to 48 kHz for `audioCode`: 22050, 32000 or 44100 Hz with the
/// 48 kHz codes 0, 1 and 5.
[[nodiscard]] bool RateConversionNeeded(uint32_t rate, uint16_t audioCode);

/// The video mode code the encode dialogs get: 0 NTSC non-drop, 1 NTSC drop, 3 NTSC from a file, 2 PAL, 4 else.
[[nodiscard]] uint16_t VideoModeCode(bool ntsc, uint16_t frameType);

/// What an output pointer carries.
enum class OutPath { kNone, kVideo, kAudio };

struct OutputChoice {
  uint16_t fuwOutFormat = 0;
  OutPath out[2] = {OutPath::kNone, OutPath::kNone};
};

/// The output format bits and the paths of pOut[0] and pOut[1] for `outputFormat` (0-5, 15, 16), the audio radio,
/// the two transport-stream audio boxes and the input (format 16 writes to the audio path for live input, to the
/// video path for a file).
[[nodiscard]] OutputChoice ChooseOutputs(uint16_t outputFormat, int audioRadio, bool tsMpeg, bool tsDolby,
                                         bool liveInput);

/// The firmware the board encodes with: the number of its name in the settings library's message table (6000 + n).
struct DownloadModeChoice {
  int audioRadio;
  uint16_t typeCode;
  uint16_t audioOption;  // 0, 1 or 2
  uint16_t outputFormat;
  bool tsTwoAudio;
  bool tsMpeg;
  bool tsDolby;
};
[[nodiscard]] uint32_t DownloadModeMessage(const DownloadModeChoice& c);

/// True for a named pipe: the path begins with two backslashes and holds "\pipe\" (a pipe of another machine
/// counts, unlike sys::IsLocalPipeName). Such names are neither changed nor checked as files.
[[nodiscard]] bool IsNamedPipePath(std::string_view path);

/// The length of the file at `path` (a Windows-style name), 0 when it cannot be opened.
[[nodiscard]] uint64_t GetExistingFileSize(const std::string& path);

/// The record an appending output points to: the path, then the file's present length as the start offset, low
/// word first. The whole 64-bit length travels, so a file of 4 GiB or more is appended to at its end.
[[nodiscard]] SqvOutTarget MakeAppendTarget(const std::string& path);

/// A byte count as the encode dialogs show it: 0 as "0KB", 1 to 1023 bytes as "1KB", else whole KB with a comma
/// before every group of three digits ("1,234KB").
[[nodiscard]] std::string FormatSizeText(uint64_t bytes);

/// The conversion quality of [Audio] SRQ441, SRQ32 and SRQ2205 for an input of `rate` Hz.
[[nodiscard]] int32_t ConversionQualityFor(uint32_t rate, const std::array<int32_t, 3>& srq);
/// The converter's quality character: '0'-'2' for 0-2, '3' for any other value.
[[nodiscard]] char QualityCharacter(int32_t quality);

/// The first line of a 486-line picture that the off-line feed keeps; [AVI] StartLine outside 0-6 would read
/// outside the frame and counts as this default.
constexpr int32_t kDefaultStartLine = 4;
[[nodiscard]] inline bool StartLineValid(int32_t line) { return line >= 0 && line <= 6; }

}  // namespace qv::controller
