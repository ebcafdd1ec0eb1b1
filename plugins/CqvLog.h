#pragma once
// The plug-in's log and test switches, read once from the plug-ins' registry key when the library loads. Lines go
// to the log file that "Print File" names (made anew), to standard output ("console"), or to the debugger output.
// Used from the host's thread only: no lock.

#include <cstdarg>
#include <cstdint>

#include "platform/sys/File.h"

namespace qv::plugins {

/// The key under HKEY_LOCAL_MACHINE.
constexpr char kPluginRegistryKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\QV-Premiere99";

class CqvLog {
 public:
  enum : uint32_t { kModeError = 0x0001, kModeWarning = 0x0002, kModeTrace = 0x0004, kModeConsole = 0x1000 };
  static constexpr int kLineBytes = 1024;

  /// Reads the switches of `keyPath` (under HKEY_LOCAL_MACHINE); a key that cannot be opened leaves all off.
  explicit CqvLog(const char* keyPath = kPluginRegistryKey);
  ~CqvLog();
  CqvLog(const CqvLog&) = delete;
  CqvLog& operator=(const CqvLog&) = delete;

  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Warning(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));
  /// An error: "# Error: %d : " with the status, then the line.
  void ErrorStatus(int32_t status, const char* format, ...) __attribute__((format(printf, 3, 4)));
  /// A warning: "! Warning : ", then the line.
  void WarningLine(const char* format, ...) __attribute__((format(printf, 2, 3)));

  /// The status construction ended with (0, or kErrLogFileCreate); kept by nobody but tests.
  [[nodiscard]] int32_t status() const { return m_status; }
  [[nodiscard]] uint32_t mode() const { return m_mode; }
  [[nodiscard]] uint32_t udMode() const { return m_udMode; }
  [[nodiscard]] uint32_t makeIniFile() const { return m_makeIniFile; }
  [[nodiscard]] uint32_t noUI() const { return m_noUI; }
  [[nodiscard]] uint32_t noEncode() const { return m_noEncode; }
  [[nodiscard]] uint32_t useFieldType() const { return m_useFieldType; }
  [[nodiscard]] uint32_t useFieldTypePrem50() const { return m_useFieldTypePrem50; }
  [[nodiscard]] bool HasFile() const { return m_file != sys::kInvalidHandleValue; }

 private:
  void Write(uint32_t bit, const char* format, va_list args);
  void WriteLine(const char* line);

  char m_value[260] = {};
  sys::FileHandle m_file = sys::kInvalidHandleValue;
  uint32_t m_mode = 0;
  uint32_t m_udMode = 0;
  uint32_t m_makeIniFile = 0;
  uint32_t m_noUI = 0;
  uint32_t m_noEncode = 0;
  uint32_t m_useFieldType = 0;
  uint32_t m_useFieldTypePrem50 = 0;
  char m_line[kLineBytes] = {};
  int32_t m_status = 0;
};

}  // namespace qv::plugins
