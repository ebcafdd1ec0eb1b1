#pragma once
// The settings profile: the library's own private-profile file "QvMpgUI.INI" in the Windows directory. The
// installation supplies its presets, register tables and encoder constants; the library writes only the Time-Code
// histories and what callers write through qvUiPutIniPara. Every read works on an empty or missing profile and
// then gives the defaults named here. Section and key names are written as the installed profiles spell them
// ("SettingInfomation").

#include <cstdint>
#include <string>
#include <vector>

namespace qv::settings {

constexpr const char* kProfileName = "QvMpgUI.INI";
/// What a value read through qvUiGetIniPara holds at most, with its terminator.
constexpr uint32_t kProfileValueSize = 260;

/// qvUiGetIniPara: the value (or `def`), at most 259 characters, copied NUL-padded into the first min(len, 260)
/// bytes of `out` and terminated within them; nothing is written when len is 0 or out is NULL.
void GetIniPara(const char* section, const char* key, const char* def, uint32_t len, char* out);
/// qvUiPutIniPara: true when written; false, with nothing written, when the section, the key or the value holds a
/// line break (it would add lines of the caller's choosing to the profile).
[[nodiscard]] bool PutIniPara(const char* section, const char* key, const char* value);

/// Puts the profile that comes with the installation (the file at `source`) into the Windows directory when no
/// profile is there yet; a profile already there is kept as it is, with what the user and the library wrote into
/// it. False, with *error saying why, when the source cannot be read or the profile cannot be written.
[[nodiscard]] bool InstallProfile(const std::string& source, bool* installed, std::string* error);

// ---- Presets of the Preference combo and their encoder values (section "Video") ----

/// The most presets the Preference combo lists: the selection is the 16-bit fuwPreference, which names no more.
constexpr size_t kMaxPreferences = 65536;
/// The preset names in order, from one reading of the profile: "Prefer-Item" names how many (default 0, at most
/// kMaxPreferences), "Prefer-P%d" each name (default "PREFER_ERROR").
[[nodiscard]] std::vector<std::string> PreferenceNames();
/// wNumOfN and wNumOfM of a preset: "Prefer-P%d-N-NTSC"/"-M-NTSC" or, for PAL, "-N-PAL"/"-M-PAL" (default 0).
[[nodiscard]] int32_t PreferenceN(uint32_t preset, bool pal);
[[nodiscard]] int32_t PreferenceM(uint32_t preset, bool pal);
/// "Prefer-P%d-RATEC" is not 0 (default 0).
[[nodiscard]] bool PreferenceRateControl(uint32_t preset);
/// "FadeInOut" is 1 (default 1).
[[nodiscard]] bool FadeInOutDetect();
/// "32PullDown" is 1 (default 0).
[[nodiscard]] bool PullDownDetect();

// ---- Other encoder values ----

/// MPEG audio values of section "Audio-MPEGA" (default 0).
[[nodiscard]] int32_t MpegAudioInputGain();
[[nodiscard]] int32_t MpegAudioDRangeContMode();
[[nodiscard]] int32_t MpegAudioVBRMode();
/// The encoder's temporary folder: "SettingInfomation"/"TempFolder" (default "c:\temp").
[[nodiscard]] std::string TempFolder();
/// Video-input register `parameter` (0-63) of register table `table` ("Table-%d", "Parameter%02d"; default 16).
[[nodiscard]] uint32_t TableParameter(uint32_t table, uint32_t parameter);

// ---- Set Time-Code histories (section "Time-Code") ----

/// At most this many values are kept per purpose.
constexpr size_t kTimeCodeHistorySize = 10;
/// The history of a Set Time-Code purpose (0 start, 1 stop, 3 generation start, 4 entry point), most recent first:
/// its count key, then each value key (default "01:00:00:00"); at most kTimeCodeHistorySize values. Other purposes
/// have no history.
[[nodiscard]] std::vector<std::string> TimeCodeHistory(uint16_t purpose);
/// Writes the count key and the value keys of `values` (at most kTimeCodeHistorySize are written). False when the
/// purpose has no history or the profile cannot be written.
[[nodiscard]] bool WriteTimeCodeHistory(uint16_t purpose, const std::vector<std::string>& values);

}  // namespace qv::settings
