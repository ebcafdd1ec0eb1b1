#include "platform/sys/Profile.h"

#include <sys/file.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "platform/sys/LastError.h"
#include "platform/sys/OpenLockFile.h"
#include "platform/sys/Paths.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"
#include "platform/sys/UniqueFd.h"
#include "platform/sys/WinPath.h"

namespace qv::sys {
namespace {

// ---- the file as lines ------------------------------------------------------------------------------------------

struct Line {
  enum Kind { kOther, kSection, kEntry };
  std::string text;   // as in the file, without its line end
  Kind kind = kOther;
  std::string name;   // section name or key, trimmed
  std::string value;  // entry value, trimmed
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

/// The name with its letters in upper case: the form in which names are compared.
std::string Folded(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return folded;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

Line Classify(std::string text) {
  Line line;
  std::string_view t = Trim(text);
  if (!t.empty() && t.front() == '[') {
    size_t close = t.rfind(']');
    line.kind = Line::kSection;
    line.name = Trim(close == 0 || close == std::string_view::npos ? t.substr(1) : t.substr(1, close - 1));
  } else if (!t.empty() && t.front() != ';') {
    size_t eq = t.find('=');
    // A line without '=' carries no value: Windows reads it as a missing key.
    if (eq != std::string_view::npos && !Trim(t.substr(0, eq)).empty()) {
      line.kind = Line::kEntry;
      line.name = Trim(t.substr(0, eq));
      line.value = Trim(t.substr(eq + 1));
    }
  }
  line.text = std::move(text);
  return line;
}

std::vector<Line> Parse(std::string_view content) {
  if (content.substr(0, 3) == "\xEF\xBB\xBF") content.remove_prefix(3);
  std::vector<Line> lines;
  while (!content.empty()) {
    size_t nl = content.find('\n');
    std::string_view raw = content.substr(0, nl);
    if (!raw.empty() && raw.back() == '\r') raw.remove_suffix(1);
    lines.push_back(Classify(std::string(raw)));
    if (nl == std::string_view::npos) break;
    content.remove_prefix(nl + 1);
  }
  return lines;
}

std::string Serialize(const std::vector<Line>& lines) {
  std::string out;
  for (const auto& l : lines) out += l.text + "\r\n";
  return out;
}

/// The lines of one section: [begin, end), after its header (an empty name: the lines before the first header).
struct Range {
  size_t header;
  size_t begin;
  size_t end;
};

std::vector<Range> FindSections(const std::vector<Line>& lines, std::string_view app) {
  std::vector<Range> found;
  std::optional<size_t> header;
  bool match = app.empty();
  size_t begin = 0;
  for (size_t i = 0; i <= lines.size(); ++i) {
    if (i == lines.size() || lines[i].kind == Line::kSection) {
      if (match) found.push_back({header.value_or(SIZE_MAX), begin, i});
      if (i == lines.size()) break;
      header = i;
      begin = i + 1;
      match = EqualNoCase(lines[i].name, app);
    }
  }
  return found;
}

std::string_view Unquote(std::string_view v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
    return v.substr(1, v.size() - 2);
  return v;
}

// ---- files ------------------------------------------------------------------------------------------------------

}  // namespace

std::string ProfilePath(const char* file) {
  if (!file) return WindowsDir() + "/win.ini";
  std::string_view name(file);
  bool hasFolder = name.find_first_of("/\\") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
  if (!hasFolder && !name.empty()) return WindowsDir() + "/" + std::string(name);
  return ToNativePath(name);
}

namespace {

/// Reads the whole file. Nothing (with the last error set) when it cannot be read; a missing file is empty.
std::optional<std::string> ReadAll(const std::string& path, bool* exists) {
  std::string data;
  const int err = ReadWholeFile(path, &data);
  *exists = err == 0;
  if (err == ENOENT) return std::string();
  if (err != 0) {
    SetLastErrorFromErrno(err);
    return std::nullopt;
  }
  return data;
}

uint64_t Fnv1a(std::string_view s) {
  uint64_t h = 0xcbf29ce484222325ull;
  for (unsigned char c : s) h = (h ^ c) * 0x100000001b3ull;
  return h;
}

/// Takes the writers' lock of one profile, a lock file in the runtime directory named after the file's real path.
/// False with the last error set when it cannot be had.
bool LockProfile(const std::string& realPath, UniqueFd* lock) {
  std::string dir = RuntimeDir() + "/profile-locks";
  MakeDirs(dir, 0700);
  char name[32];
  std::snprintf(name, sizeof name, "/%016llx", static_cast<unsigned long long>(Fnv1a(realPath)));
  if (const int err = OpenLockFile(dir + name, LOCK_EX, lock); err != 0) {
    SetLastErrorFromErrno(err);
    return false;
  }
  return true;
}

/// The file's real path (through a link to it), or empty with the last error set when its folder is missing.
std::string RealTarget(const std::string& path) {
  char buf[PATH_MAX];
  if (::realpath(path.c_str(), buf)) return buf;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "." : (slash == 0 ? "/" : path.substr(0, slash));
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (!::realpath(dir.c_str(), buf)) {
    SetLastError(errno == ENOENT || errno == ENOTDIR ? kErrorPathNotFound : ErrnoToWinError(errno));
    return {};
  }
  return std::string(buf) + "/" + base;
}

/// Replaces the file at once. The old file's permissions carry over; a new file gets 0666 less the umask, as the
/// programs' other files do. False with the last error set.
bool ReplaceFile(const std::string& path, const std::string& data) {
  const int err = ReplaceFileAtomically(path, data, 0666, true);
  if (err == 0) return true;
  // A missing folder is a missing path, as for any file call given a name.
  SetLastError(err == ENOENT ? kErrorPathNotFound : ErrnoToWinError(err));
  return false;
}

// ---- results ----------------------------------------------------------------------------------------------------

uint32_t CopyString(std::string_view v, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  size_t n = std::min<size_t>(v.size(), size - 1);
  std::memcpy(out, v.data(), n);
  out[n] = '\0';
  return static_cast<uint32_t>(n);
}

uint32_t CopyList(const std::vector<std::string>& names, char* out, uint32_t size) {
  if (!out || size == 0) return 0;
  if (size == 1) {
    out[0] = '\0';
    return 0;
  }
  std::string all;
  for (const auto& n : names) {
    all += n;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(out, all.data(), all.size());
    out[all.size()] = '\0';
    if (all.empty() && size > 1) out[1] = '\0';
    return static_cast<uint32_t>(all.empty() ? 0 : all.size());
  }
  std::memcpy(out, all.data(), size - 2);
  out[size - 2] = '\0';
  out[size - 1] = '\0';
  return size - 2;
}

/// Names in the order of their first appearance, each once whatever its case. A set of the names seen keeps the
/// list linear in the file: a profile may hold a hundred thousand sections.
class UniqueNames {
 public:
  void Add(const std::string& name) {
    if (m_seen.insert(Folded(name)).second) m_names.push_back(name);
  }
  const std::vector<std::string>& Names() const { return m_names; }

 private:
  std::unordered_set<std::string> m_seen;
  std::vector<std::string> m_names;
};

std::vector<std::string> SectionNames(const std::vector<Line>& lines) {
  UniqueNames names;
  for (const auto& l : lines) {
    if (l.kind == Line::kSection) names.Add(l.name);
  }
  return names.Names();
}

/// The lines of the profile, or nothing when the file is missing or unreadable.
std::optional<std::vector<Line>> Load(const char* file) {
  std::string path = ProfilePath(file);
  if (path.empty()) return std::nullopt;
  bool exists = false;
  auto content = ReadAll(path, &exists);
  if (!content || !exists) return std::nullopt;
  return Parse(*content);
}

uint32_t ParseInt(std::string_view s) {
  s = Trim(s);
  bool negative = false;
  if (!s.empty() && (s.front() == '-' || s.front() == '+')) {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  unsigned base = 10;
  if (s.size() >= 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    s.remove_prefix(2);
  }
  uint32_t v = 0;  // wraps modulo 2^32 like the field it is read into
  for (char c : s) {
    unsigned d;
    if (c >= '0' && c <= '9') d = static_cast<unsigned>(c - '0');
    else if (base == 16 && c >= 'a' && c <= 'f') d = static_cast<unsigned>(c - 'a' + 10);
    else if (base == 16 && c >= 'A' && c <= 'F') d = static_cast<unsigned>(c - 'A' + 10);
    else break;
    v = v * base + d;
  }
  return negative ? 0u - v : v;
}

// Applies one write to the lines. False when nothing changes.
bool Apply(std::vector<Line>& lines, const char* app, const char* key, const char* value) {
  auto sections = FindSections(lines, app);
  if (!key) {
    // Every section of that name goes, so that a later one does not show through.
    for (auto it = sections.rbegin(); it != sections.rend(); ++it) {
      size_t from = it->header == SIZE_MAX ? it->begin : it->header;
      lines.erase(lines.begin() + static_cast<ptrdiff_t>(from), lines.begin() + static_cast<ptrdiff_t>(it->end));
    }
    return !sections.empty();
  }
  if (!value) {
    if (sections.empty()) return false;
    const Range& r = sections.front();
    bool changed = false;
    for (size_t i = r.end; i-- > r.begin;) {
      if (lines[i].kind == Line::kEntry && EqualNoCase(lines[i].name, key)) {
        lines.erase(lines.begin() + static_cast<ptrdiff_t>(i));
        changed = true;
      }
    }
    return changed;
  }
  std::string keyName(Trim(key));
  if (sections.empty()) {
    if (!lines.empty() && !Trim(lines.back().text).empty()) lines.push_back(Classify(""));
    lines.push_back(Classify("[" + std::string(app) + "]"));
    lines.push_back(Classify(keyName + "=" + value));
    return true;
  }
  const Range& r = sections.front();
  for (size_t i = r.begin; i < r.end; ++i) {
    if (lines[i].kind == Line::kEntry && EqualNoCase(lines[i].name, keyName)) {
      // The key keeps the spelling the file gave it.
      lines[i] = Classify(lines[i].name + "=" + value);
      return true;
    }
  }
  size_t at = r.end;
  while (at > r.begin && Trim(lines[at - 1].text).empty()) --at;
  lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), Classify(keyName + "=" + value));
  return true;
}

}  // namespace

uint32_t GetPrivateProfileStringA(const char* app, const char* key, const char* def, char* out, uint32_t size,
                                  const char* file) {
  if (!out || size == 0) return 0;
  if (app && key) return ProfileFile(file).GetString(app, key, def, out, size);
  auto lines = Load(file);
  std::vector<std::string> names;
  if (lines && !app) {
    names = SectionNames(*lines);
  } else if (lines) {
    auto sections = FindSections(*lines, app);
    if (!sections.empty()) {
      UniqueNames keys;
      for (size_t i = sections.front().begin; i < sections.front().end; ++i) {
        if ((*lines)[i].kind == Line::kEntry) keys.Add((*lines)[i].name);
      }
      names = keys.Names();
    }
  }
  SetLastError(lines ? kErrorSuccess : kErrorFileNotFound);
  return CopyList(names, out, size);
}

uint32_t GetPrivateProfileIntA(const char* app, const char* key, int32_t def, const char* file) {
  if (!app || !key) return static_cast<uint32_t>(def);
  return ProfileFile(file).GetInt(app, key, def);
}

ProfileFile::ProfileFile(const char* file) {
  auto lines = Load(file);
  if (!lines) return;
  m_exists = true;
  // Only the first section of a name counts, and the lines before the first header are the section "".
  std::unordered_set<std::string> sectionsSeen{""};
  std::string section;
  bool first = true;
  for (const Line& line : *lines) {
    if (line.kind == Line::kSection) {
      section = Folded(line.name);
      first = sectionsSeen.insert(section).second;
    } else if (line.kind == Line::kEntry && first) {
      // emplace keeps the first line of a key.
      m_values.emplace(section + '\n' + Folded(line.name), std::string(Unquote(line.value)));
    }
  }
}

std::optional<std::string_view> ProfileFile::Find(std::string_view app, std::string_view key) const {
  auto it = m_values.find(Folded(app) + '\n' + Folded(key));
  if (it == m_values.end()) return std::nullopt;
  return it->second;
}

uint32_t ProfileFile::GetString(const char* app, const char* key, const char* def, char* out, uint32_t size) const {
  if (!out || size == 0) return 0;
  if (auto value = Find(app, key)) {
    SetLastError(kErrorSuccess);
    return CopyString(*value, out, size);
  }
  SetLastError(kErrorFileNotFound);
  std::string_view d = def ? def : "";
  while (!d.empty() && d.back() == ' ') d.remove_suffix(1);
  return CopyString(d, out, size);
}

uint32_t ProfileFile::GetInt(const char* app, const char* key, int32_t def) const {
  auto value = Find(app, key);
  if (!value || value->empty()) return static_cast<uint32_t>(def);
  return ParseInt(*value);
}

uint32_t GetPrivateProfileSectionNamesA(char* out, uint32_t size, const char* file) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, out, size, file);
}

bool WritePrivateProfileStringA(const char* app, const char* key, const char* value, const char* file) {
  if (!app) {
    SetLastError(kErrorSuccess);
    return false;
  }
  std::string path = ProfilePath(file);
  if (path.empty()) {
    SetLastError(kErrorInvalidName);
    return false;
  }
  std::string target = RealTarget(path);
  if (target.empty()) return false;
  UniqueFd lock;  // held until the file is replaced
  if (!LockProfile(target, &lock)) return false;
  bool exists = false;
  auto content = ReadAll(target, &exists);
  if (!content) return false;
  auto lines = Parse(*content);
  if (Apply(lines, app, key, value) && !ReplaceFile(target, Serialize(lines))) return false;
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace qv::sys
