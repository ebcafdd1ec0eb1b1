#pragma once
// The controller's INI file beside the program: its [SettingInformation] settings, the main window's and the
// settings dialogs' positions, the four history lists and the keys other windows read when they need them.
//
// Each text setting is read into a buffer of the width its key has always had, terminator included, so a longer
// value is cut: the video standard's buffer holds three characters ("NTS" of "NTSC"), which does no harm, as
// only its first letter is tested. Flags are "o" (on) and "x" (off), and only their first character counts.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qv::controller {

/// The seven settings-library dialogs whose positions [Display] keeps, in the order of their keys.
enum DialogPlace : int { kPlaceIn, kPlaceOut, kPlaceSsc, kPlaceVideo, kPlaceAudio, kPlaceAc3, kPlaceMpegA,
                         kDialogPlaces };

struct Position {
  int32_t x = -1;
  int32_t y = -1;
};

/// The four history lists of [History-File] (the recent projects are kept with the project commands).
enum HistoryList : int { kHistoryInput, kHistoryVideo, kHistoryAudio, kHistoryTitle, kHistoryLists };

/// The most entries a history list keeps.
constexpr int kHistoryMax = 10;

/// Buffer widths of the text keys, terminator included.
constexpr uint32_t kFlagWidth = 2;
constexpr uint32_t kDisplayPositionWidth = 4;
constexpr uint32_t kUrlWidth = 31;
constexpr uint32_t kExtensionWidth = 9;
constexpr uint32_t kVsignalWidth = 4;
constexpr uint32_t kVtWidth = 4;
constexpr uint32_t kHistoryWidth = 255;
constexpr uint32_t kRecentWidth = 260;

/// The values the [SettingInformation] section gives the main window.
struct SettingInformation {
  std::string vtrControlMode = "x";
  std::string displayPosition = "C";
  std::string url = "https://www.velmora.example/";
  std::string mpegExtension = "*.vbs";
  std::string split = "x";
  std::string vsignal = "NTS";
  std::string log = "x";
  std::string ac3tc = "x";
  std::string infofile = "x";
  std::string mpegExtension2 = "*.m2t";
};

/// True when a flag's first character is "o".
[[nodiscard]] inline bool IsOn(const std::string& flag) { return !flag.empty() && flag[0] == 'o'; }
/// True when a video standard's first letter is "N".
[[nodiscard]] inline bool IsNtsc(const std::string& vsignal) { return !vsignal.empty() && vsignal[0] == 'N'; }

class ControllerIni {
 public:
  explicit ControllerIni(std::string path) : m_path(std::move(path)) {}

  const std::string& Path() const { return m_path; }
  bool Exists() const;

  /// Reads [SettingInformation] and [Display]. Without a file every setting takes its default, except AC3TC,
  /// which is then on, and false is returned (the window is then centred). Otherwise true.
  bool Load();

  SettingInformation& Settings() { return m_settings; }
  const SettingInformation& Settings() const { return m_settings; }
  Position& MainPosition() { return m_main; }
  const Position& MainPosition() const { return m_main; }
  std::array<Position, kDialogPlaces>& DialogPositions() { return m_dialogs; }

  /// [TEST] INI: "x" is normal operation with the board; read as one character, default "x".
  [[nodiscard]] std::string ReadTestMode() const;
  /// The test-mode board of the [TEST] keys BORDID, AUDIOD, VIDEOD, VIDEOM and FUNCID.
  struct TestBoard {
    uint32_t boardId, audio, video, componentMode, funcId;
  };
  [[nodiscard]] TestBoard ReadTestBoard() const;
  /// [VIDEO] VT, as its buffer holds it (default "Beta", held as "Bet").
  [[nodiscard]] std::string ReadSetupLevel() const;
  /// [AVI] StartLine.
  [[nodiscard]] int32_t ReadAviStartLine() const;
  /// [Audio] SRQ441, SRQ32 and SRQ2205.
  [[nodiscard]] std::array<int32_t, 3> ReadConversionQuality() const;

  /// A history list: count key, then entries 00 .. count-1 (missing ones "C:").
  [[nodiscard]] std::vector<std::string> ReadHistory(HistoryList list) const;
  /// Writes the count (all items) and the first ten entries.
  bool WriteHistory(HistoryList list, const std::vector<std::string>& items) const;

  /// The recent projects: Recent-Cnt (taken as at most 5; a negative count as none), then that many entries
  /// Recent00 .. (missing ones "C:"), each at most 259 characters.
  [[nodiscard]] std::vector<std::string> ReadRecentList() const;
  /// Writes Recent-Cnt and the entries (at most five).
  bool WriteRecentList(const std::vector<std::string>& entries) const;

  /// Writes MainLeft, MainTop and the seven dialog positions.
  bool WriteDisplay() const;
  /// Writes one [SettingInformation] key with its held value.
  bool WriteSetting(const char* key, const std::string& value) const;

 private:
  std::string ReadText(const char* section, const char* key, const char* def, uint32_t width) const;
  int32_t ReadInt(const char* section, const char* key, int32_t def) const;
  bool WriteInt(const char* section, const char* key, int32_t value) const;

  std::string m_path;
  SettingInformation m_settings;
  Position m_main;
  std::array<Position, kDialogPlaces> m_dialogs;
};

}  // namespace qv::controller
