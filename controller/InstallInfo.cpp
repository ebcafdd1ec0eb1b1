/*
 * Reads one registry text and turns each failure on the way into an empty string.
 */
#include "controller/InstallInfo.h"

#include <vector>

#include "platform/sys/Registry.h"

namespace sys = qv::sys;

namespace qv::controller {

std::string InstalledVersion(uint32_t bufferBytes) {
  sys::RegKey key;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, kInstallInfoKey, sys::KEY_READ) != 0) return {};
  std::vector<char> value(bufferBytes + 1, '\0');  // one more: a stored text without terminator still ends
  // Gives bufferBytes, not the vector's size, so the extra zero byte is out of the query's reach.
  uint32_t size = bufferBytes;
  uint32_t type = 0;
  if (sys::RegQueryValueExA(key.Get(), "InstallVer", &type, reinterpret_cast<uint8_t*>(value.data()), &size) != 0) {
    return {};
  }
  if (type != sys::REG_SZ && type != sys::REG_EXPAND_SZ) return {};
  return value.data();
}

}  // namespace qv::controller
