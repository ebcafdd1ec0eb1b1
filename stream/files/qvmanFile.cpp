#include "stream/files/qvmanFile.h"

#include <atomic>

#include "platform/sys/File.h"
#include "platform/sys/LastError.h"
#include "stream/log/CLogObject.h"

namespace sys = qv::sys;

namespace {

std::atomic<bool> g_initialised{false};

void LogError(int32_t code) { g_LogObject.PrintError("# Error: %d : ", code); }

}  // namespace

int32_t qvmanFInit() {
  g_initialised = true;
  return 0;
}

int32_t qvmanFExit() {
  g_initialised = false;
  return 0;
}

int32_t qvmanFOpen(uint32_t* handle, const char* name, uint32_t mode) {
  if (!g_initialised) {
    LogError(-31104);
    g_LogObject.PrintError("File module was not initilized yet\n");
    return -1;
  }
  int32_t status = (mode & QVMANF_EXIST) ? qvmanFFind(handle, name) : qvmanFOpenFile(handle, name, mode);
  return status == 0 ? 0 : -1;
}

int32_t qvmanFFind(uint32_t* found, const char* name) {
  uint32_t error = 0;
  if (sys::FileExists(name, &error)) {
    *found = 1;
    return 0;
  }
  // Only a missing file is "not found"; any other failure of the search, a missing folder included, is one.
  if (error == sys::kErrorFileNotFound) {
    *found = 0;
    return 0;
  }
  LogError(-14101);
  g_LogObject.PrintError("Find file failed (code=%ld)\n", error);
  return -14101;
}

int32_t qvmanFOpenFile(uint32_t* handle, const char* name, uint32_t mode) {
  uint32_t access = 0;
  uint32_t share = 0;
  uint32_t disposition = 0;
  uint32_t flags = sys::FILE_ATTRIBUTE_NORMAL;
  if (mode & QVMANF_PIPE) {
    access = sys::GENERIC_WRITE;
    disposition = sys::OPEN_EXISTING;
    flags = sys::FILE_FLAG_OVERLAPPED;
  } else {
    switch (mode & 0x000F) {
      case QVMANF_CREATE:
        access = sys::GENERIC_READ | sys::GENERIC_WRITE;
        disposition = sys::CREATE_ALWAYS;
        break;
      case QVMANF_READ:
        access = sys::GENERIC_READ;
        disposition = sys::OPEN_EXISTING;
        break;
      case QVMANF_UPDATE:
        access = sys::GENERIC_READ | sys::GENERIC_WRITE;
        disposition = sys::OPEN_ALWAYS;
        break;
      default:
        LogError(-31102);
        g_LogObject.PrintError("Invalid arg. qvmanFOpen(%08lX,\"%s\",%08lX)\n", static_cast<const void*>(handle),
                               name, mode);
        return -31102;
    }
    if (mode & QVMANF_SHARE_READ) share = sys::FILE_SHARE_READ;
  }
  sys::FileHandle h = sys::CreateFileA(name, access, share, disposition, flags);
  if (h == sys::kInvalidHandleValue) {
    LogError(-11101);
    g_LogObject.PrintError("Cannot open file \"%s\" (code=%ld)\n", name, sys::GetLastError());
    return -11101;
  }
  *handle = h;
  return 0;
}

int32_t qvmanFClose(uint32_t handle) {
  if (!sys::CloseHandle(handle)) {
    uint32_t error = sys::GetLastError();
    if (error != 0) {
      LogError(-14102);
      g_LogObject.PrintError("File close failed (code=%ld)\n", error);
      return -1;
    }
  }
  return 0;
}

int32_t qvmanFRead(uint32_t handle, void* buffer, uint32_t count, uint32_t* read, uint32_t bufferSize) {
  if (bufferSize < count) {
    LogError(-31103);
    g_LogObject.PrintError("Too small buffer (need > %ld, then %ld)\n", count, bufferSize);
    return -1;
  }
  if (!sys::ReadFile(handle, buffer, count, read)) {
    LogError(-12101);
    g_LogObject.PrintError("Cannot read file (h=0x%08X, code=%ld)\n", handle, sys::GetLastError());
    return -1;
  }
  return 0;
}

int32_t qvmanFWrite(uint32_t handle, const void* buffer, uint32_t count, uint32_t* written) {
  if (!sys::WriteFile(handle, buffer, count, written)) {
    LogError(-13101);
    g_LogObject.PrintError("Cannot write file (h=0x%08X, code=%ld)\n", handle, sys::GetLastError());
    return -1;
  }
  return 0;
}

namespace {

// A low word of all ones is a failure only when the platform also reports an error.
bool Failed(uint32_t low) { return low == 0xFFFFFFFF && sys::GetLastError() != 0; }

}  // namespace

int32_t qvmanFSeek(uint32_t handle, uint32_t method, uint32_t pos[2]) {
  int32_t high = static_cast<int32_t>(pos[0]);
  sys::SetLastError(0);
  uint32_t low = sys::SetFilePointer(handle, static_cast<int32_t>(pos[1]), &high, method);
  if (Failed(low)) {
    LogError(-14107);
    g_LogObject.PrintError("Cannot seek file long long(h=0x%08X, code=%ld)\n", handle, sys::GetLastError());
    return -1;
  }
  pos[0] = static_cast<uint32_t>(high);
  pos[1] = low;
  return 0;
}

int32_t qvmanFTell(uint32_t handle, uint32_t pos[2]) {
  int32_t high = 0;
  sys::SetLastError(0);
  uint32_t low = sys::SetFilePointer(handle, 0, &high, 1);
  if (Failed(low)) {
    LogError(-14108);
    g_LogObject.PrintError("Cannot get file pointer(h=0x%08X, code=%ld)\n", handle, sys::GetLastError());
    return -1;
  }
  pos[0] = static_cast<uint32_t>(high);
  pos[1] = low;
  return 0;
}

int32_t qvmanFGetSize(uint32_t handle, uint32_t size[2]) {
  uint32_t high = 0;
  sys::SetLastError(0);
  uint32_t low = sys::GetFileSize(handle, &high);
  if (Failed(low)) {
    LogError(-14115);
    g_LogObject.PrintError("Cannot get file size (h=0x%08X, code=%ld)\n", handle, sys::GetLastError());
    return -1;
  }
  size[0] = high;
  size[1] = low;
  return 0;
}

int32_t qvmanFFlush(uint32_t handle) {
  if (!sys::FlushFileBuffers(handle)) {
    LogError(-14104);
    g_LogObject.PrintError("Cannot flush file (h=0x%08X, code=%ld)\n", handle, sys::GetLastError());
    return -1;
  }
  return 0;
}

int32_t qvmanFSetEOF(uint32_t handle) {
  if (!sys::SetEndOfFile(handle)) {
    LogError(-14106);
    g_LogObject.PrintError("Cannot set end of file(h=0x%08X, code=%ld)\n", handle, sys::GetLastError());
    return -1;
  }
  return 0;
}

int32_t qvmanFDelete(const char* name) {
  if (!g_initialised) {
    LogError(-31404);
    g_LogObject.PrintError("File module was not initilized yet\n");
    return -1;
  }
  uint32_t found = 0;
  if (qvmanFFind(&found, name) != 0) return -1;
  if (found && !sys::DeleteFileA(name)) return -1;
  return 0;
}
