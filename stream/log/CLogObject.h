#pragma once
// The process-wide log of the manager library (and of the multiplexer, which builds the stream classes in).
//
// Levels and destination come from the registry values "Print Mode" and "Print File" of the key given at
// construction, read once. Lines are written as given: the logger adds no newline, prefix or time. Writes to a
// log file are serialised between threads and processes by the named mutex "QVM-LogFileWrite".

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "stream/log/FormatArg.h"

namespace qv::sys {
class NamedMutex;
}

class CLogObject {
 public:
  static constexpr uint32_t kModeError = 0x0001;
  static constexpr uint32_t kModeWarning = 0x0002;
  static constexpr uint32_t kModeTrace = 0x0004;
  static constexpr uint32_t kModeConsole = 0x1000;
  static constexpr size_t kLineSize = 1024;
  static constexpr size_t kFileNameSize = 260;

  /// Reads the registry key (under HKEY_LOCAL_MACHINE) and opens the named mutex. Never fails.
  explicit CLogObject(const char* keyPath);
  ~CLogObject();
  CLogObject(const CLogObject&) = delete;
  CLogObject& operator=(const CLogObject&) = delete;

  /// 0, or -11102 when the log file could not be created (the lines then go to the debugger output).
  /// Called again (tests do), it starts over as a new logger would; no other thread may log meanwhile.
  int32_t ReadRegistry(const char* keyPath);

  template <typename... Args>
  void PrintError(const char* format, Args... args) {
    if (Mode() & kModeError) Print(format, {qv::stream::FormatArg(args)...});
  }
  template <typename... Args>
  void PrintWarning(const char* format, Args... args) {
    if (Mode() & kModeWarning) Print(format, {qv::stream::FormatArg(args)...});
  }
  template <typename... Args>
  void PrintTrace(const char* format, Args... args) {
    if (Mode() & kModeTrace) Print(format, {qv::stream::FormatArg(args)...});
  }

  uint32_t Mode() const { return m_udwMode.load(std::memory_order_relaxed); }
  bool HasFile() const { return m_hFile != kNoFile; }

 private:
  static constexpr uint32_t kNoFile = 0xFFFFFFFF;

  void Print(const char* format, std::initializer_list<qv::stream::FormatArg> args);

  char m_szFileName[kFileNameSize] = {};
  uint32_t m_hFile = kNoFile;
  std::atomic<uint32_t> m_udwMode{0};
  char m_szLine[kLineSize] = {};
  std::unique_ptr<qv::sys::NamedMutex> m_hMutex;
  std::mutex m_lineLock;  // keeps console and debugger lines whole; the named mutex does it for the file
};

/// The process's one logger: the manager library defines it over the manager's key, the multiplexer over its own.
extern CLogObject g_LogObject;
