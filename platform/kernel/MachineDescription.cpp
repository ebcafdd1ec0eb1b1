#include "platform/kernel/MachineDescription.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/kernel/PciBus.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Profile.h"

namespace qv::kernel {
namespace {

constexpr ULONG kFirstDefaultDevice = 3;
constexpr ULONG kMaxBusNumber = 255;
constexpr uint32_t kListSize = 64 * 1024;

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// A NUL-separated list as the profile routines give it.
std::vector<std::string> SplitList(const std::vector<char>& buffer) {
  std::vector<std::string> items;
  for (size_t at = 0; at < buffer.size() && buffer[at] != '\0';) {
    const std::string item(&buffer[at]);
    at += item.size() + 1;
    items.push_back(item);
  }
  return items;
}

std::string Value(const char* section, const char* key, const std::string& path) {
  std::vector<char> buffer(kListSize);
  (void)sys::GetPrivateProfileStringA(section, key, "", buffer.data(), kListSize, path.c_str());
  return buffer.data();
}

// Decimal digits only, at most `max`.
bool ParseNumber(std::string_view text, ULONG max, ULONG* out) {
  if (text.empty() || text.size() > 3) return false;
  ULONG value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<ULONG>(c - '0');
  }
  if (value > max) return false;
  *out = value;
  return true;
}

bool ParseSlot(std::string_view text, ULONG* bus, ULONG* device) {
  const size_t colon = text.find(':');
  return colon != std::string_view::npos && ParseNumber(text.substr(0, colon), kMaxBusNumber, bus) &&
         ParseNumber(text.substr(colon + 1), PciBus::kDevices - 1, device);
}

}  // namespace

MachineDescription MachineDescription::Default() {
  MachineDescription description;
  description.boards.push_back({0, 0, kFirstDefaultDevice, {}});
  return description;
}

std::string MachineDescriptionPath() { return sys::Root() + "/machine.ini"; }

bool ReadMachineDescription(const std::string& path, MachineDescription* out, std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    *out = MachineDescription::Default();
    return true;
  }
  auto fail = [&](const std::string& reason) {
    *error = path + ": " + reason;
    return false;
  };
  MachineDescription description;

  std::vector<char> sectionList(kListSize);
  (void)sys::GetPrivateProfileSectionNamesA(sectionList.data(), kListSize, path.c_str());
  std::vector<std::string> sections;
  for (const std::string& name : SplitList(sectionList)) sections.push_back(Lower(name));
  // A file that is not a description at all (random bytes, another INI) must not boot the default machine.
  if (std::find(sections.begin(), sections.end(), "machine") == sections.end()) return fail("no [Machine] section");
  std::vector<char> machineKeys(kListSize);
  (void)sys::GetPrivateProfileStringA("Machine", nullptr, "", machineKeys.data(), kListSize, path.c_str());
  for (const std::string& key : SplitList(machineKeys)) {
    if (Lower(key) != "driver" && Lower(key) != "boards") {
      return fail("[Machine] " + key + ": not a key of the machine (Driver, Boards)");
    }
  }

  const std::string driver = Value("Machine", "Driver", path);
  if (driver.empty() || Lower(driver) == "installed") {
    description.driverInstalled = true;
  } else if (Lower(driver) == "none") {
    description.driverInstalled = false;
  } else {
    return fail("[Machine] Driver=" + driver + ": neither \"installed\" nor \"none\"");
  }

  const std::string boardsText = Value("Machine", "Boards", path);
  ULONG boards = 1;
  if (!boardsText.empty() && !ParseNumber(boardsText, kMaxBoards, &boards)) {
    return fail("[Machine] Boards=" + boardsText + ": not a number from 0 to " + std::to_string(kMaxBoards));
  }

  // A section the machine does not have (a board beyond the count, a misspelt name) would be ignored silently.
  for (const std::string& name : SplitList(sectionList)) {
    const std::string lower = Lower(name);
    ULONG index = 0;
    const bool board = lower.rfind("board", 0) == 0 && ParseNumber(lower.substr(5), kMaxBoards, &index) &&
                       std::to_string(index) == lower.substr(5) && index < boards;
    // [Deck] describes the tape deck beside the machine; the MCI device reads it.
    if (lower != "machine" && lower != "deck" && !board) {
      const std::string known = boards == 0   ? "[Machine]"
                                : boards == 1 ? "[Machine], [Board0]"
                                              : "[Machine], [Board0] to [Board" + std::to_string(boards - 1) + "]";
      return fail("[" + name + "]: not a section of the machine (Boards=" + std::to_string(boards) + ": " + known +
                  ")");
    }
  }

  for (ULONG n = 0; n < boards; ++n) {
    const std::string section = "Board" + std::to_string(n);
    BoardDescription board{static_cast<int>(n), 0, kFirstDefaultDevice + n, {}};
    const bool present = std::find(sections.begin(), sections.end(), Lower(section)) != sections.end();
    // Only a count the file gives promises its sections; the default board may go without one.
    if (!present && !boardsText.empty()) return fail("[" + section + "] is missing (Boards=" + boardsText + ")");
    std::vector<char> keyList(kListSize);
    (void)sys::GetPrivateProfileStringA(section.c_str(), nullptr, "", keyList.data(), kListSize, path.c_str());
    for (const std::string& key : SplitList(keyList)) {
      board.keys.emplace(Lower(key), Value(section.c_str(), key.c_str(), path));
    }
    if (const auto slot = board.keys.find("slot"); slot != board.keys.end()) {
      if (!ParseSlot(slot->second, &board.bus, &board.device)) {
        return fail("[" + section + "] Slot=" + slot->second + ": not bus:device (bus 0 to 255, device 0 to 31)");
      }
    }
    for (const BoardDescription& other : description.boards) {
      if (other.bus == board.bus && other.device == board.device) {
        return fail("[Board" + std::to_string(other.index) + "] and [" + section + "] are both in slot " +
                    std::to_string(board.bus) + ":" + std::to_string(board.device));
      }
    }
    description.boards.push_back(std::move(board));
  }
  *out = std::move(description);
  return true;
}

}  // namespace qv::kernel
