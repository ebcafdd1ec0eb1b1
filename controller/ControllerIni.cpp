/*
 * Moves settings, window positions and history lists between one INI file and the program. Load
 * fills the members that the accessors hand out, and a change made there reaches the file only
 * through WriteDisplay or WriteSetting. The other readers keep nothing in the object and go to the
 * file on each call. Texts come in through ReadText and numbers through ReadInt, so a missing key
 * gives the default passed with it.
 */
#include "controller/ControllerIni.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "platform/sys/Profile.h"

namespace sys = qv::sys;

namespace qv::controller {
namespace {

constexpr char kSettings[] = "SettingInformation";
constexpr char kDisplay[] = "Display";
constexpr char kHistory[] = "History-File";
constexpr char kTest[] = "TEST";

/// The recent projects the list keeps.
constexpr int32_t kRecentEntries = 5;

// Indexed by DialogPlace, so the order must match: kPlaceOut is 1, giving "Out" and the keys
// "OutLeft" and "OutTop". A place added to the enum without a name here would leave a null pointer
// for std::string.
constexpr const char* kPlaceNames[kDialogPlaces] = {"In", "Out", "Ssc", "Video", "Audio", "Ac3", "MPEGA"};

struct HistoryKeys {
  const char* count;
  const char* entry;  // printf form of an entry's key
};
// Indexed by HistoryList. Each entry form must take exactly one int, as the loops pass only the
// index: 3 turns "Input%02d" into "Input03".
constexpr HistoryKeys kHistoryKeys[kHistoryLists] = {
    {"Input-Cnt", "Input%02d"},
    {"Video-Cnt", "OutputVideo%02d"},
    {"Audio-Cnt", "OutputAudio%02d"},
    {"Title-Cnt", "Title%02d"},
};

// Cuts as a read would, since width counts the terminator: kHistoryWidth, 255, keeps 254
// characters. A width of 0 would wrap and keep the whole text.
std::string Cut(const char* text, uint32_t width) { return std::string(text).substr(0, width - 1); }

}  // namespace

bool ControllerIni::Exists() const {
  struct stat st{};
  return ::stat(m_path.c_str(), &st) == 0;
}

std::string ControllerIni::ReadText(const char* section, const char* key, const char* def, uint32_t width) const {
  std::vector<char> buffer(width, '\0');
  sys::GetPrivateProfileStringA(section, key, def, buffer.data(), width, m_path.c_str());
  return buffer.data();
}

int32_t ControllerIni::ReadInt(const char* section, const char* key, int32_t def) const {
  return static_cast<int32_t>(sys::GetPrivateProfileIntA(section, key, def, m_path.c_str()));
}

bool ControllerIni::WriteInt(const char* section, const char* key, int32_t value) const {
  return sys::WritePrivateProfileStringA(section, key, std::to_string(value).c_str(), m_path.c_str());
}

bool ControllerIni::Load() {
  const SettingInformation defaults;
  // Reset first, so that a second Load carries over no value from the one before.
  m_settings = defaults;
  m_main = Position{};
  m_dialogs.fill(Position{});
  // AC3TC is on only when there is no file at all: a file that merely lacks the key gives "x"
  // below.
  if (!Exists()) {
    m_settings.ac3tc.assign(1, 'o');  // assign(): GCC 12 warns wrongly of overlapping copies for = "o" here
    return false;
  }
  SettingInformation& s = m_settings;
  s.vtrControlMode = ReadText(kSettings, "VtrControlMode", "x", kFlagWidth);
  s.displayPosition = ReadText(kSettings, "DisplayPositione", "C", kDisplayPositionWidth);
  s.url = ReadText(kSettings, "URL", defaults.url.c_str(), kUrlWidth);
  s.mpegExtension = ReadText(kSettings, "MpegExtension", "*.vbs", kExtensionWidth);
  s.split = ReadText(kSettings, "Split", "x", kFlagWidth);
  s.vsignal = ReadText(kSettings, "Vsignal", "NTSC", kVsignalWidth);
  s.log = ReadText(kSettings, "Log", "x", kFlagWidth);
  s.ac3tc = ReadText(kSettings, "AC3TC", "x", kFlagWidth);
  s.infofile = ReadText(kSettings, "Infofile", "x", kFlagWidth);
  s.mpegExtension2 = ReadText(kSettings, "MpegExtension2", "*.m2t", kExtensionWidth);

  m_main.x = ReadInt(kDisplay, "MainLeft", -1);
  m_main.y = ReadInt(kDisplay, "MainTop", -1);
  for (int i = 0; i < kDialogPlaces; ++i) {
    const std::string name = kPlaceNames[i];
    m_dialogs[i].x = ReadInt(kDisplay, (name + "Left").c_str(), -1);
    m_dialogs[i].y = ReadInt(kDisplay, (name + "Top").c_str(), -1);
  }
  return true;
}

std::string ControllerIni::ReadTestMode() const {
  // One character and its terminator.
  return ReadText(kTest, "INI", "x", 2);
}

ControllerIni::TestBoard ControllerIni::ReadTestBoard() const {
  TestBoard board{};
  board.boardId = static_cast<uint32_t>(ReadInt(kTest, "BORDID", 0));
  board.audio = static_cast<uint32_t>(ReadInt(kTest, "AUDIOD", 0));
  board.video = static_cast<uint32_t>(ReadInt(kTest, "VIDEOD", 0));
  board.componentMode = static_cast<uint32_t>(ReadInt(kTest, "VIDEOM", 0));
  board.funcId = static_cast<uint32_t>(ReadInt(kTest, "FUNCID", 0));
  return board;
}

std::string ControllerIni::ReadSetupLevel() const { return ReadText("VIDEO", "VT", "Beta", kVtWidth); }

int32_t ControllerIni::ReadAviStartLine() const { return ReadInt("AVI", "StartLine", 4); }

std::array<int32_t, 3> ControllerIni::ReadConversionQuality() const {
  return {ReadInt("Audio", "SRQ441", 3), ReadInt("Audio", "SRQ32", 3), ReadInt("Audio", "SRQ2205", 3)};
}

std::vector<std::string> ControllerIni::ReadHistory(HistoryList list) const {
  const HistoryKeys& keys = kHistoryKeys[list];
  const int32_t count = ReadInt(kHistory, keys.count, 0);
  std::vector<std::string> items;
  // The stored count may exceed the entries kept: 12 reads ten, and a negative count reads none.
  for (int32_t i = 0; i < count && i < kHistoryMax; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, keys.entry, static_cast<int>(i));
    items.push_back(ReadText(kHistory, key, "C:", kHistoryWidth));
  }
  return items;
}

bool ControllerIni::WriteHistory(HistoryList list, const std::vector<std::string>& items) const {
  const HistoryKeys& keys = kHistoryKeys[list];
  // The count goes in uncapped, and ReadHistory caps it. Entries left from a longer list stay in
  // the file, but the smaller count hides them.
  bool ok = WriteInt(kHistory, keys.count, static_cast<int32_t>(items.size()));
  for (size_t i = 0; i < items.size() && i < kHistoryMax; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, keys.entry, static_cast<int>(i));
    // The write stands before && ok, so one failure is remembered yet the remaining entries are
    // still written.
    ok = sys::WritePrivateProfileStringA(kHistory, key, Cut(items[i].c_str(), kHistoryWidth).c_str(),
                                         m_path.c_str()) && ok;
  }
  return ok;
}

std::vector<std::string> ControllerIni::ReadRecentList() const {
  const int32_t count = std::clamp(ReadInt(kHistory, "Recent-Cnt", 0), 0, kRecentEntries);
  std::vector<std::string> entries;
  for (int32_t i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Recent%02d", static_cast<int>(i));
    entries.push_back(ReadText(kHistory, key, "C:", kRecentWidth));
  }
  return entries;
}

bool ControllerIni::WriteRecentList(const std::vector<std::string>& entries) const {
  // Unlike in WriteHistory, the stored count is capped too: seven entries store 5 and Recent00 to
  // Recent04.
  const size_t count = std::min(entries.size(), size_t{kRecentEntries});
  bool ok = WriteInt(kHistory, "Recent-Cnt", static_cast<int32_t>(count));
  for (size_t i = 0; i < count; ++i) {
    char key[32];
    std::snprintf(key, sizeof key, "Recent%02d", static_cast<int>(i));
    ok = sys::WritePrivateProfileStringA(kHistory, key, Cut(entries[i].c_str(), kRecentWidth).c_str(),
                                         m_path.c_str()) && ok;
  }
  return ok;
}

// Writes the positions as held, so before a Load or a change through the accessors it would put -1
// over the saved ones.
bool ControllerIni::WriteDisplay() const {
  bool ok = WriteInt(kDisplay, "MainLeft", m_main.x);
  ok = WriteInt(kDisplay, "MainTop", m_main.y) && ok;
  for (int i = 0; i < kDialogPlaces; ++i) {
    const std::string name = kPlaceNames[i];
    ok = WriteInt(kDisplay, (name + "Left").c_str(), m_dialogs[i].x) && ok;
    ok = WriteInt(kDisplay, (name + "Top").c_str(), m_dialogs[i].y) && ok;
  }
  return ok;
}

// Stores the value whole and leaves m_settings alone. A text longer than its key's width is cut
// only by the next Load, and the key must be spelled as Load reads it, "DisplayPositione"
// included.
bool ControllerIni::WriteSetting(const char* key, const std::string& value) const {
  return sys::WritePrivateProfileStringA(kSettings, key, value.c_str(), m_path.c_str());
}

}  // namespace qv::controller
