#include "settings/SettingsProfile.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"

namespace qv::settings {
namespace {

using qv::sys::GetPrivateProfileIntA;
using qv::sys::GetPrivateProfileStringA;
using qv::sys::ProfileFile;
using qv::sys::WritePrivateProfileStringA;

std::string Key(const char* format, uint32_t n) {
  char key[64];
  std::snprintf(key, sizeof(key), format, n);
  return key;
}

std::string ReadString(const char* section, const std::string& key, const char* def) {
  char value[kProfileValueSize] = {};
  GetPrivateProfileStringA(section, key.c_str(), def, value, sizeof(value), kProfileName);
  return value;
}

int32_t ReadInt(const char* section, const std::string& key, int32_t def) {
  return static_cast<int32_t>(GetPrivateProfileIntA(section, key.c_str(), def, kProfileName));
}

/// A counted list of texts from one reading of the profile: the count key, then `format` for 0 to count - 1 (at
/// most `bound`), each `def` when missing.
std::vector<std::string> ReadList(const char* section, const char* countKey, const char* format, const char* def,
                                  size_t bound) {
  const ProfileFile profile(kProfileName);
  const auto count = static_cast<int32_t>(profile.GetInt(section, countKey, 0));
  std::vector<std::string> values;
  for (int32_t i = 0; i < count && values.size() < bound; ++i) {
    char value[kProfileValueSize] = {};
    profile.GetString(section, Key(format, static_cast<uint32_t>(i)).c_str(), def, value, sizeof(value));
    values.emplace_back(value);
  }
  return values;
}

bool HasLineBreak(const char* text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

struct HistoryKeys {
  const char* count;
  const char* value;
};

const HistoryKeys* HistoryKeysOf(uint16_t purpose) {
  static constexpr HistoryKeys kStart{"StartTc-Cnt", "StartTC%02d"};
  static constexpr HistoryKeys kStop{"StopTc-Cnt", "StopTC%02d"};
  static constexpr HistoryKeys kGenerate{"GenerateTc-Cnt", "GenerateTC%02d"};
  static constexpr HistoryKeys kIFrame{"IFrameTc-Cnt", "IFrameTC%02d"};
  switch (purpose) {
    case 0:
      return &kStart;
    case 1:
      return &kStop;
    case 3:
      return &kGenerate;
    case 4:
      return &kIFrame;
    default:
      return nullptr;
  }
}

constexpr const char* kVideo = "Video";
constexpr const char* kTimeCode = "Time-Code";

}  // namespace

void GetIniPara(const char* section, const char* key, const char* def, uint32_t len, char* out) {
  char value[kProfileValueSize] = {};
  GetPrivateProfileStringA(section, key, def, value, sizeof(value), kProfileName);
  if (!out || len == 0) return;
  // The caller's len may exceed what is read (the copy stops at the 260 bytes) or cut the text (the last byte
  // within len then terminates it).
  const uint32_t n = std::min(len, kProfileValueSize);
  std::memcpy(out, value, n);
  out[n - 1] = '\0';
}

bool PutIniPara(const char* section, const char* key, const char* value) {
  // A line break would start a line of the caller's choosing: another key, or a section of its own.
  if (HasLineBreak(section) || HasLineBreak(key) || HasLineBreak(value)) return false;
  return WritePrivateProfileStringA(section, key, value, kProfileName);
}

bool InstallProfile(const std::string& source, bool* installed, std::string* error) {
  *installed = false;
  const std::string dir = qv::sys::WindowsDir();
  const std::string target = dir + "/" + kProfileName;
  if (std::filesystem::exists(target)) return true;
  std::string text;
  if (const int err = qv::sys::ReadWholeFile(source, &text); err != 0) {
    *error = source + ": " + std::strerror(err);
    return false;
  }
  if (!qv::sys::MakeDirs(dir)) {
    *error = dir + ": cannot be made";
    return false;
  }
  if (const int err = qv::sys::ReplaceFileAtomically(target, text, 0644, false); err != 0) {
    *error = target + ": " + std::strerror(err);
    return false;
  }
  *installed = true;
  return true;
}

std::vector<std::string> PreferenceNames() {
  return ReadList(kVideo, "Prefer-Item", "Prefer-P%d", "PREFER_ERROR", kMaxPreferences);
}

int32_t PreferenceN(uint32_t preset, bool pal) {
  return ReadInt(kVideo, Key(pal ? "Prefer-P%d-N-PAL" : "Prefer-P%d-N-NTSC", preset), 0);
}

int32_t PreferenceM(uint32_t preset, bool pal) {
  return ReadInt(kVideo, Key(pal ? "Prefer-P%d-M-PAL" : "Prefer-P%d-M-NTSC", preset), 0);
}

bool PreferenceRateControl(uint32_t preset) { return ReadInt(kVideo, Key("Prefer-P%d-RATEC", preset), 0) != 0; }

bool FadeInOutDetect() { return ReadInt(kVideo, "FadeInOut", 1) == 1; }

bool PullDownDetect() { return ReadInt(kVideo, "32PullDown", 0) == 1; }

int32_t MpegAudioInputGain() { return ReadInt("Audio-MPEGA", "InputGain", 0); }
int32_t MpegAudioDRangeContMode() { return ReadInt("Audio-MPEGA", "DRangeContMode", 0); }
int32_t MpegAudioVBRMode() { return ReadInt("Audio-MPEGA", "VBRMode", 0); }

std::string TempFolder() { return ReadString("SettingInfomation", "TempFolder", "c:\\temp"); }

uint32_t TableParameter(uint32_t table, uint32_t parameter) {
  const std::string section = Key("Table-%d", table);
  return static_cast<uint32_t>(ReadInt(section.c_str(), Key("Parameter%02d", parameter), 16));
}

std::vector<std::string> TimeCodeHistory(uint16_t purpose) {
  std::vector<std::string> values;
  const HistoryKeys* keys = HistoryKeysOf(purpose);
  if (!keys) return values;
  return ReadList(kTimeCode, keys->count, keys->value, "01:00:00:00", kTimeCodeHistorySize);
}

bool WriteTimeCodeHistory(uint16_t purpose, const std::vector<std::string>& values) {
  const HistoryKeys* keys = HistoryKeysOf(purpose);
  if (!keys) return false;
  const size_t count = std::min(values.size(), kTimeCodeHistorySize);
  if (!WritePrivateProfileStringA(kTimeCode, keys->count, std::to_string(count).c_str(), kProfileName)) return false;
  for (size_t i = 0; i < count; ++i) {
    if (!WritePrivateProfileStringA(kTimeCode, Key(keys->value, i).c_str(), values[i].c_str(), kProfileName)) {
      return false;
    }
  }
  return true;
}

}  // namespace qv::settings
