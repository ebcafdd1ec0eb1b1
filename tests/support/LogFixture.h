#pragma once
// Registry set-up for logger tests: a private root whose manager key carries "Print Mode" and "Print File".

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sys/Registry.h"
#include "tests/support/TestRoot.h"

namespace qv::test {

constexpr const char kManagerKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99";

/// Writes the string values that are not null into HKLM\<key>.
inline void SetLogValues(const char* key, const char* mode, const char* file) {
  qv::sys::HKEY h = nullptr;
  ASSERT_EQ(0, qv::sys::RegCreateKeyExA(qv::sys::HKEY_LOCAL_MACHINE, key, 0, qv::sys::KEY_ALL_ACCESS, &h, nullptr));
  auto set = [&](const char* name, const char* value) {
    if (!value) return;
    ASSERT_EQ(0, qv::sys::RegSetValueExA(h, name, qv::sys::REG_SZ, reinterpret_cast<const uint8_t*>(value),
                                         static_cast<uint32_t>(std::strlen(value) + 1)));
  };
  set("Print Mode", mode);
  set("Print File", file);
  qv::sys::RegCloseKey(h);
}

inline std::string ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

}  // namespace qv::test
