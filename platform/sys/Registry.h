#pragma once
// The registry, kept in files, with the Win32 registry calls the programs make on it.
//
// Each hive (HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER) is two files: persistent keys under Root()/registry and
// volatile keys under RuntimeDir()/registry, so volatile keys vanish when the machine restarts. HKEY_CLASSES_ROOT
// is the machine's "SOFTWARE\Classes", as on a machine where only the administrator registers classes.
//
// Every call reads the hive under a shared file lock; every change rewrites it under an exclusive lock and
// replaces the file atomically, so processes and threads may read and write the same keys at once.
// Handles are checked against a table of live handles: a closed or made-up handle gives ERROR_INVALID_HANDLE.
// The calls return Windows error numbers (LastError.h) and, like Windows, leave the thread's last error alone.
//
// Names of keys and values compare case-insensitively (ASCII) and keep the case they were created with. `\`
// separates the keys of a path; `/` is an ordinary character of a key name.
//
// Opening or creating a key of HKEY_LOCAL_MACHINE below "SYSTEM\CurrentControlSet\Services\" first runs the demand
// hook (DemandHook.h), which may load the driver that owns the service's keys.

#include <cstdint>
#include <string>
#include <string_view>

namespace qv::sys {

struct RegKeyObject;
using HKEY = RegKeyObject*;
using LONG = int32_t;

/// Predefined keys: always open, never closed by RegCloseKey.
extern HKEY const HKEY_CLASSES_ROOT;
extern HKEY const HKEY_CURRENT_USER;
extern HKEY const HKEY_LOCAL_MACHINE;

constexpr uint32_t REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7;
constexpr uint32_t REG_OPTION_NON_VOLATILE = 0, REG_OPTION_VOLATILE = 1;
constexpr uint32_t REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2;
constexpr uint32_t KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_CREATE_SUB_KEY = 0x0004,
                   KEY_ENUMERATE_SUB_KEYS = 0x0008, KEY_NOTIFY = 0x0010, KEY_READ = 0x20019, KEY_WRITE = 0x20006,
                   KEY_ALL_ACCESS = 0xF003F;

/// Opens an existing key. ERROR_FILE_NOT_FOUND when it does not exist; a null or empty subKey opens `key` again.
/// The access asked for is enforced: querying needs KEY_QUERY_VALUE, listing subkeys KEY_ENUMERATE_SUB_KEYS,
/// changing values KEY_SET_VALUE.
[[nodiscard]] LONG RegOpenKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t samDesired, HKEY* result);

/// Opens the key, creating it and any missing keys above it with `options`. A new key below a volatile one must be
/// volatile (ERROR_CHILD_MUST_BE_VOLATILE); for an existing key the options are ignored.
[[nodiscard]] LONG RegCreateKeyExA(HKEY key, const char* subKey, uint32_t options, uint32_t samDesired, HKEY* result,
                                   uint32_t* disposition /* may be null */);

/// Reads a value; a null or empty name is the key's default value. With data null and cbData given, returns the
/// size. A buffer too small gives ERROR_MORE_DATA with the size needed in *cbData. String values are stored with
/// their terminating NUL, which the size counts; a string read into a buffer is always terminated (a buffer that
/// holds the text but not its NUL gives ERROR_MORE_DATA, and the buffer then holds an empty string).
[[nodiscard]] LONG RegQueryValueExA(HKEY key, const char* valueName, uint32_t* type, uint8_t* data, uint32_t* cbData);

/// Writes a value. REG_SZ and REG_EXPAND_SZ data is kept up to and including its first NUL (one is added when
/// missing); REG_MULTI_SZ data is made to end with an empty string.
[[nodiscard]] LONG RegSetValueExA(HKEY key, const char* valueName, uint32_t type, const uint8_t* data,
                                  uint32_t cbData);

[[nodiscard]] LONG RegDeleteValueA(HKEY key, const char* valueName);

/// Deletes a key that has no subkeys (else ERROR_ACCESS_DENIED); an empty subKey deletes `key` itself. Handles
/// still open on the deleted key then fail with ERROR_KEY_DELETED.
[[nodiscard]] LONG RegDeleteKeyA(HKEY key, const char* subKey);

/// Deletes the subkey with everything below it; a null or empty subKey deletes the values and subkeys of `key`
/// but keeps `key`.
[[nodiscard]] LONG RegDeleteTreeA(HKEY key, const char* subKey);

/// The index-th subkey name in case-insensitive order. *cchName is the buffer's size in characters on entry and
/// the name's length without its NUL on return. ERROR_MORE_DATA when the name does not fit, ERROR_NO_MORE_ITEMS
/// past the last subkey.
[[nodiscard]] LONG RegEnumKeyExA(HKEY key, uint32_t index, char* name, uint32_t* cchName);

/// The index-th value in the order the values were created; the default value has the empty name. The name as in
/// RegEnumKeyExA, type and data as in RegQueryValueExA (each may be null).
[[nodiscard]] LONG RegEnumValueA(HKEY key, uint32_t index, char* name, uint32_t* cchName, uint32_t* type,
                                 uint8_t* data, uint32_t* cbData);

/// Releases the handle. Predefined keys stay open (ERROR_SUCCESS); an unknown handle gives ERROR_INVALID_HANDLE.
LONG RegCloseKey(HKEY key);

// Typed helpers over the calls above.

/// A REG_SZ or REG_EXPAND_SZ value, without its NUL. ERROR_UNSUPPORTED_TYPE for a value of another type.
[[nodiscard]] LONG RegGetString(HKEY key, const char* valueName, std::string* out);
/// A REG_DWORD value. ERROR_UNSUPPORTED_TYPE for a value of another type.
[[nodiscard]] LONG RegGetDword(HKEY key, const char* valueName, uint32_t* out);
[[nodiscard]] LONG RegSetString(HKEY key, const char* valueName, std::string_view text, uint32_t type = REG_SZ);
[[nodiscard]] LONG RegSetDword(HKEY key, const char* valueName, uint32_t value);

/// Owns one registry handle and closes it. Never closes a predefined key.
class RegKey {
 public:
  RegKey() = default;
  explicit RegKey(HKEY key) : m_key(key) {}
  ~RegKey() { Close(); }
  RegKey(RegKey&& other) noexcept : m_key(other.Release()) {}
  RegKey& operator=(RegKey&& other) noexcept;
  RegKey(const RegKey&) = delete;
  RegKey& operator=(const RegKey&) = delete;

  /// RegOpenKeyExA into this object, which then holds the new handle (none on failure). The handle held before
  /// is closed after the call, so it may be the parent: key.Open(key.Get(), "Sub").
  [[nodiscard]] LONG Open(HKEY parent, const char* subKey, uint32_t samDesired = KEY_READ);
  /// RegCreateKeyExA into this object, as Open.
  [[nodiscard]] LONG Create(HKEY parent, const char* subKey, uint32_t options = REG_OPTION_NON_VOLATILE,
                            uint32_t samDesired = KEY_ALL_ACCESS, uint32_t* disposition = nullptr);
  /// Closes the handle, if any; the status of RegCloseKey, or ERROR_SUCCESS when none was held.
  LONG Close();

  HKEY Get() const { return m_key; }
  /// Gives up ownership without closing.
  HKEY Release() {
    HKEY k = m_key;
    m_key = nullptr;
    return k;
  }
  explicit operator bool() const { return m_key != nullptr; }

 private:
  HKEY m_key = nullptr;
};

}  // namespace qv::sys
