#include "stream/log/CLogObject.h"

#include <cstdio>
#include <cstring>

#include "platform/sys/DebugOutput.h"
#include "platform/sys/File.h"
#include "platform/sys/NamedMutex.h"
#include "platform/sys/Registry.h"
#include "platform/sys/Timeouts.h"
#include "platform/sys/Wait.h"

namespace sys = qv::sys;

namespace {
constexpr const char kMutexName[] = "QVM-LogFileWrite";
}

CLogObject::CLogObject(const char* keyPath) {
  (void)ReadRegistry(keyPath);
  m_hMutex = sys::NamedMutex::Create(kMutexName);
}

CLogObject::~CLogObject() {
  if (m_hFile != kNoFile) {
    sys::CloseHandle(m_hFile);
    m_hFile = kNoFile;
  }
  m_hMutex.reset();
  m_udwMode.store(0, std::memory_order_relaxed);
  m_szFileName[0] = '\0';
}

int32_t CLogObject::ReadRegistry(const char* keyPath) {
  // Reading again starts from the state of a new logger: the old file is let go, not leaked.
  if (m_hFile != kNoFile) {
    sys::CloseHandle(m_hFile);
    m_hFile = kNoFile;
  }
  m_udwMode.store(0, std::memory_order_relaxed);
  sys::HKEY key = nullptr;
  if (sys::RegOpenKeyExA(sys::HKEY_LOCAL_MACHINE, keyPath, 0, sys::KEY_READ, &key) != 0) return 0;

  int32_t status = 0;
  uint32_t size = sizeof(m_szFileName);
  uint32_t type = 0;
  if (sys::RegQueryValueExA(key, "Print Mode", &type, reinterpret_cast<uint8_t*>(m_szFileName), &size) == 0) {
    uint32_t mode = 0;
    if (std::strcmp(m_szFileName, "print all") == 0) mode = kModeError | kModeWarning | kModeTrace;
    else if (std::strcmp(m_szFileName, "print error warning") == 0) mode = kModeError | kModeWarning;
    else if (std::strcmp(m_szFileName, "print error") == 0) mode = kModeError;
    m_udwMode.store(mode, std::memory_order_relaxed);
  }

  std::memset(m_szFileName, 0, sizeof(m_szFileName));
  size = sizeof(m_szFileName);
  if (sys::RegQueryValueExA(key, "Print File", &type, reinterpret_cast<uint8_t*>(m_szFileName), &size) == 0 &&
      m_szFileName[0] != '\0') {
    if (std::strcmp(m_szFileName, "console") == 0) {
      m_udwMode.fetch_or(kModeConsole, std::memory_order_relaxed);
    } else {
      // Every process appends: the file is truncated when a process loads the library, but a line one process
      // writes is never overwritten by another process writing at its own stale position.
      m_hFile = sys::CreateFileA(m_szFileName, sys::GENERIC_READ | sys::FILE_APPEND_DATA,
                                 sys::FILE_SHARE_READ | sys::FILE_SHARE_WRITE, sys::CREATE_ALWAYS,
                                 sys::FILE_ATTRIBUTE_NORMAL);
      if (m_hFile == sys::kInvalidHandleValue) {
        m_hFile = kNoFile;
        status = -11102;
      }
    }
  }
  sys::RegCloseKey(key);
  return status;
}

void CLogObject::Print(const char* format, std::initializer_list<qv::stream::FormatArg> args) {
  if (m_hFile == kNoFile) {
    std::lock_guard<std::mutex> lock(m_lineLock);
    qv::stream::FormatTo(m_szLine, sizeof(m_szLine), format, args);
    if (Mode() & kModeConsole) {
      std::fputs(m_szLine, stdout);
      std::fflush(stdout);
    } else {
      sys::OutputDebugStringA(m_szLine);
    }
    return;
  }

  if (!m_hMutex) return;
  uint32_t wait = m_hMutex->Wait(sys::CurrentTimeouts().logFileMutexMs);
  if (wait != sys::kWaitObject0 && wait != sys::kWaitAbandoned0) return;  // the line is dropped
  {
    // The named mutex orders processes; threads of this process also share the one line buffer.
    std::lock_guard<std::mutex> lock(m_lineLock);
    size_t len = qv::stream::FormatTo(m_szLine, sizeof(m_szLine), format, args);
    uint32_t written = 0;
    (void)sys::WriteFile(m_hFile, m_szLine, static_cast<uint32_t>(len), &written);
  }
  m_hMutex->Release();
}
