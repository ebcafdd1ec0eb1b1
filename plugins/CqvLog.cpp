/*
 * Turns registry settings into a mode word, one output destination and a set of test switches,
 * then sends formatted lines there. The constructor settles all of this once. The printf-style
 * calls pack their arguments and pass them to Write, which drops lines whose class bit is off and
 * formats the rest into the shared m_line. WriteLine then picks the log file, else standard
 * output, else the debugger output.
 */
#include "plugins/CqvLog.h"

#include <cstdio>
#include <cstring>

#include "platform/sys/DebugOutput.h"
#include "platform/sys/Registry.h"
#include "plugins/CopyText.h"
#include "plugins/PluginStatus.h"

namespace qv::plugins {

CqvLog::CqvLog(const char* keyPath) {
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, keyPath, sys::KEY_READ) != 0) return;

  std::string text;
  if (sys::RegGetString(key.Get(), "Print Mode", &text) == 0) {
    CopyCut(m_value, sizeof m_value, text.c_str());
    // The match is exact, case included. Any other text leaves the class bits at 0, so nothing is
    // written even when a log file is opened below. "print error warning" gives 0x0003.
    if (std::strcmp(m_value, "print all") == 0) {
      m_mode = kModeError | kModeWarning | kModeTrace;
    } else if (std::strcmp(m_value, "print error warning") == 0) {
      m_mode = kModeError | kModeWarning;
    } else if (std::strcmp(m_value, "print error") == 0) {
      m_mode = kModeError;
    }
  }
  text.clear();
  if (sys::RegGetString(key.Get(), "Print File", &text) == 0 && !text.empty()) {
    CopyCut(m_value, sizeof m_value, text.c_str());
    if (std::strcmp(m_value, "console") == 0) {
      // Added to the class bits, so "print all" with "console" gives 0x1007. On its own this bit
      // lets no message through, because Write tests the class bits.
      m_mode |= kModeConsole;
    } else {
      // Made anew at every load; other readers and writers may share it.
      m_file = sys::CreateFileA(m_value, sys::GENERIC_READ | sys::GENERIC_WRITE,
                                sys::FILE_SHARE_READ | sys::FILE_SHARE_WRITE, sys::CREATE_ALWAYS,
                                sys::FILE_ATTRIBUTE_NORMAL);
      if (m_file == sys::kInvalidHandleValue) {
        // The switches below stay off: a log that was asked for and cannot be written means no test mode.
        m_status = kErrLogFileCreate;
        return;
      }
    }
  }
  uint32_t value = 0;
  // A zero counts as absent for these three values, while the last three take whatever is stored.
  // The order matters: with UDMode 1 and MakeIniFileOnly 2, m_udMode stays 1 but m_noEncode ends
  // as 2.
  if (sys::RegGetDword(key.Get(), "UDMode", &value) == 0 && value != 0) m_udMode = m_noEncode = value;
  if (sys::RegGetDword(key.Get(), "MakeIniFile", &value) == 0 && value != 0) m_makeIniFile = value;
  if (sys::RegGetDword(key.Get(), "MakeIniFileOnly", &value) == 0 && value != 0) m_noEncode = m_makeIniFile = value;
  if (sys::RegGetDword(key.Get(), "NoUI", &value) == 0) m_noUI = value;
  if (sys::RegGetDword(key.Get(), "UseFieldType", &value) == 0) m_useFieldType = value;
  if (sys::RegGetDword(key.Get(), "UseFieldTypePrem5.0", &value) == 0) m_useFieldTypePrem50 = value;
}

CqvLog::~CqvLog() {
  if (m_file != sys::kInvalidHandleValue) sys::CloseHandle(m_file);
}

// No line end is added here, so each format has to carry its own.
void CqvLog::WriteLine(const char* line) {
  if (m_file != sys::kInvalidHandleValue) {
    uint32_t done = 0;
    (void)sys::WriteFile(m_file, line, static_cast<uint32_t>(std::strlen(line)), &done);
  } else if (m_mode & kModeConsole) {
    std::fputs(line, stdout);
    std::fflush(stdout);
  } else {
    sys::OutputDebugStringA(line);
  }
}

void CqvLog::Write(uint32_t bit, const char* format, va_list args) {
  if (!(m_mode & bit)) return;
  // A longer line is cut at the buffer.
  std::vsnprintf(m_line, sizeof m_line, format, args);
  WriteLine(m_line);
}

void CqvLog::Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(kModeError, format, args);
  va_end(args);
}

void CqvLog::Warning(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(kModeWarning, format, args);
  va_end(args);
}

void CqvLog::Trace(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Write(kModeTrace, format, args);
  va_end(args);
}

void CqvLog::ErrorStatus(int32_t status, const char* format, ...) {
  // Prefix and text are two writes under the same bit, so both appear or neither does, and each
  // has the whole buffer to itself.
  Error("# Error: %d : ", status);
  va_list args;
  va_start(args, format);
  Write(kModeError, format, args);
  va_end(args);
}

void CqvLog::WarningLine(const char* format, ...) {
  Warning("! Warning : ");
  va_list args;
  va_start(args, format);
  Write(kModeWarning, format, args);
  va_end(args);
}

}  // namespace qv::plugins
