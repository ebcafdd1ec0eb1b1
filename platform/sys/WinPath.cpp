#include "platform/sys/WinPath.h"

#include <sys/stat.h>

#include <cctype>
#include <vector>

#include "platform/sys/Paths.h"

namespace qv::sys {
namespace {

constexpr std::string_view kSeparators = "/\\";

bool IsSep(char c) { return c == '/' || c == '\\'; }

bool StartsWithNoCase(std::string_view s, std::string_view prefix) {
  if (s.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(s[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
      return false;
  }
  return true;
}

std::string Slashed(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c == '\\') c = '/';
  }
  return out;
}

// Cleans the components of a Windows-style path the way Win32 does before it reaches the file system. The
// first `keep` components (a share's server and name) cannot be left by "..".
std::string CleanComponents(std::string_view rest, size_t keep) {
  std::vector<std::string> parts;
  size_t i = 0;
  while (i <= rest.size()) {
    size_t j = i;
    while (j < rest.size() && !IsSep(rest[j])) ++j;
    std::string comp(rest.substr(i, j - i));
    i = j + 1;
    if (comp == "..") {
      if (parts.size() > keep) parts.pop_back();
      continue;
    }
    while (!comp.empty() && (comp.back() == '.' || comp.back() == ' ')) comp.pop_back();
    if (!comp.empty()) parts.push_back(std::move(comp));
  }
  std::string out;
  for (const auto& p : parts) out += "/" + p;
  return out;
}

bool DirExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string DriveDir(char letter) {
  char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  std::string dir = Root() + "/drives/" + drive;
  if (!DirExists(dir)) {
    MakeDirs(dir, 0755);
    // The installed system's temporary folder, the default of the settings profile.
    if (drive == 'c') MakeDirs(dir + "/temp", 0755);
  }
  return dir;
}

bool ValidPipeName(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  for (char c : name) {
    if (IsSep(c) || c == '\0') return false;
  }
  return true;
}

}  // namespace

bool IsLocalPipeName(std::string_view winName) {
  return winName.size() >= 9 && IsSep(winName[0]) && IsSep(winName[1]) && winName[2] == '.' &&
         IsSep(winName[3]) && StartsWithNoCase(winName.substr(4), "pipe") && IsSep(winName[8]);
}

std::string ToNativePath(std::string_view winName) {
  if (winName.size() >= 4 && IsSep(winName[0]) && IsSep(winName[1]) && winName[2] == '?' && IsSep(winName[3]))
    return ToNativePath(winName.substr(4));
  if (IsLocalPipeName(winName)) {
    std::string_view name = winName.substr(9);
    if (!ValidPipeName(name)) return {};
    return RuntimeDir() + "/pipe/" + std::string(name);
  }
  if (winName.size() >= 4 && IsSep(winName[0]) && IsSep(winName[1]) && winName[2] == '.' && IsSep(winName[3]))
    return {};
  if (winName.size() >= 2 && IsSep(winName[0]) && IsSep(winName[1]))
    return Root() + "/unc" + CleanComponents(winName.substr(2), 2);
  if (winName.size() >= 2 && std::isalpha(static_cast<unsigned char>(winName[0])) && winName[1] == ':')
    return DriveDir(winName[0]) + CleanComponents(winName.substr(2), 0);
  if (!winName.empty() && winName[0] == '\\') return DriveDir('c') + CleanComponents(winName, 0);
  return Slashed(winName);
}

void SplitName(std::string_view path, std::string* dirAndBase, std::string* ext) {
  size_t sep = path.find_last_of(kSeparators);
  size_t dot = path.rfind('.');
  bool hasExt = dot != std::string_view::npos && (sep == std::string_view::npos || dot > sep);
  if (dirAndBase) *dirAndBase = std::string(hasExt ? path.substr(0, dot) : path);
  if (ext) *ext = hasExt ? std::string(path.substr(dot + 1)) : std::string();
}

std::string_view FileNamePart(std::string_view path) {
  size_t sep = path.find_last_of(kSeparators);
  return sep == std::string_view::npos ? path : path.substr(sep + 1);
}

std::string DirPart(std::string_view path) {
  size_t sep = path.find_last_of(kSeparators);
  if (sep == std::string_view::npos) return {};
  if (sep == 0) return std::string(path.substr(0, 1));
  if (sep == 2 && path[1] == ':') return std::string(path.substr(0, 3));
  return std::string(path.substr(0, sep));
}

}  // namespace qv::sys
