#pragma once
// Private-profile (INI) files with Windows' private-profile calls: sections in square brackets, "key=value"
// lines, ';' comment lines.
//
// Reading: section and key names match without regard to letter case; within the first section of a name the
// first line of a key wins; names and values lose their surrounding blanks, and a value enclosed in a pair of
// double (or single) quotes loses them. Keys may hold brackets and blanks ("ubParam[3]", "Start Hour").
// Lines may end in CR LF or LF.
//
// Writing replaces the key's line in place and keeps every other line, appends a missing key after the last
// entry of its section, adds a missing section at the end, and creates a missing file (not its folder). Written
// files end their lines in CR LF. A write replaces the whole file at once (a new file renamed over the old one)
// under a lock shared by all processes, so a reader sees the file before or after a write, and two writers do not
// lose each other's keys. Nothing is cached between calls: every call reads and parses the file once, as it is; a
// caller that reads many keys of one file reads it once with ProfileFile.
//
// File names: a name without a folder lies in the Windows directory (WindowsDir()); null means "win.ini" there.
// Other names go through ToNativePath (WinPath.h).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace qv::sys {

/// The Linux path of the profile file `file` names, by the rules above: what the calls below read and write, for
/// a caller that writes or checks the same file another way.
std::string ProfilePath(const char* file);

/// Copies the value of `key` in section `app` into `out`, or `def` (null: empty; trailing blanks dropped) when
/// the file, the section or the key is missing. A value longer than `size` - 1 is cut and still terminated; the
/// result is the number of characters copied without the terminator.
/// With `key` null: the section's key names; with `app` null: the section names. Lists are NUL-separated and end
/// in a second NUL; a list cut short still ends in two NULs and then gives `size` - 2.
uint32_t GetPrivateProfileStringA(const char* app, const char* key, const char* def, char* out, uint32_t size,
                                  const char* file);

/// The value read as an integer: optional sign, then decimal or "0x" hexadecimal digits up to the first other
/// character, kept modulo 2^32 so that "4294967295", "0xFFFFFFFF" and "-1" all give 0xFFFFFFFF. A missing key or
/// an empty value gives `def` (as uint32_t); a value with no digits gives 0.
uint32_t GetPrivateProfileIntA(const char* app, const char* key, int32_t def, const char* file);

/// Sets `key` of section `app` to `value`. A null `value` deletes the key; a null `key` deletes the whole section.
/// A null `app` only flushes, which here has nothing to do, and returns false as Windows does.
/// False with the last error set when the file cannot be written.
[[nodiscard]] bool WritePrivateProfileStringA(const char* app, const char* key, const char* value, const char* file);

/// The names of all sections, as GetPrivateProfileStringA with `app` null.
uint32_t GetPrivateProfileSectionNamesA(char* out, uint32_t size, const char* file);

/// A profile read and parsed once, for a caller that looks up many keys: each lookup answers as
/// GetPrivateProfileStringA and GetPrivateProfileIntA would for the file as it was read, in a time that does not
/// grow with the file. One thread at a time.
class ProfileFile {
 public:
  /// Reads the file `file` names. Exists() is false when it is missing or cannot be read (the last error then
  /// says why); every lookup then gives its default.
  explicit ProfileFile(const char* file);

  bool Exists() const { return m_exists; }
  /// GetPrivateProfileStringA for one key (`app` and `key` not null).
  uint32_t GetString(const char* app, const char* key, const char* def, char* out, uint32_t size) const;
  /// GetPrivateProfileIntA.
  uint32_t GetInt(const char* app, const char* key, int32_t def) const;

 private:
  std::optional<std::string_view> Find(std::string_view app, std::string_view key) const;

  bool m_exists = false;
  // Folded "section\nkey" of the first section of each name and the first line of each key there: the value,
  // unquoted. A name holds no line break, so the pair cannot be confused with another.
  std::unordered_map<std::string, std::string> m_values;
};

}  // namespace qv::sys
