#include "manager/ManagerOps.h"

#include <new>

#include "manager/CManObject.h"
#include "manager/ManagerStatus.h"
#include "platform/sys/Registry.h"
#include "stream/CLogObject.h"

namespace sys = qv::sys;

namespace qv::manager {

int32_t CreateManager(CManObject** out) {
  *out = nullptr;
  int32_t status = kOk;
  CManObject* manager = new (std::nothrow) CManObject(nullptr, nullptr, &status);
  if (!manager) {
    g_LogObject.PrintError("# Error: %d : ", kErrAllocManObject);
    g_LogObject.PrintError("Cannot alloc for CManObject\n");
    return kErrAllocManObject;
  }
  if (status != kOk) {
    delete manager;
    return status;
  }
  *out = manager;
  return kOk;
}

void DestroyManager(CManObject* manager) { delete manager; }

int32_t CountBoards(uint16_t* count) {
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, kDriverParametersKey) != 0) return kErrBoardCount;
  // The driver writes a DWORD; the original passed a buffer size of 5 and kept the low 16 bits.
  uint8_t buffer[5] = {};
  uint32_t size = sizeof(buffer);
  uint32_t type = 0;
  if (sys::RegQueryValueExA(key.Get(), "NumOfCard", &type, buffer, &size) != 0 || size < 2) return kErrBoardCount;
  *count = static_cast<uint16_t>(buffer[0] | (buffer[1] << 8));
  return kOk;
}

}  // namespace qv::manager
