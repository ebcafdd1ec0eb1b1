// The registry's hive reader: the bytes as the machine hive, read through the registry calls (every key walked
// and its values read), then one write, which rewrites the hive from what was read.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using namespace qv::sys;

/// Walks the tree below `key` without recursion, reading every value; bounded by kMaxCalls keys.
void WalkAll(HKEY root) {
  std::vector<RegKey> stack;
  RegKey top;
  if (top.Open(root, "", KEY_READ) != 0) return;
  stack.push_back(std::move(top));
  for (int visited = 0; !stack.empty() && visited < qv::fuzz::kMaxCalls; ++visited) {
    RegKey key = std::move(stack.back());
    stack.pop_back();
    for (uint32_t i = 0;; ++i) {
      char name[16384];
      uint32_t cch = sizeof name;
      uint32_t type = 0;
      uint8_t value[256];
      uint32_t cb = sizeof value;
      if (RegEnumValueA(key.Get(), i, name, &cch, &type, value, &cb) == kErrorNoMoreItems) break;
      if (i > 100000) break;
    }
    for (uint32_t i = 0;; ++i) {
      char name[256];
      uint32_t cch = sizeof name;
      if (RegEnumKeyExA(key.Get(), i, name, &cch) != 0) break;
      RegKey sub;
      if (sub.Open(key.Get(), name, KEY_READ) == 0) stack.push_back(std::move(sub));
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool made = std::filesystem::create_directories(qv::fuzz::ScratchDir() + "/registry");
  (void)made;
  (void)qv::fuzz::WriteInput("registry/HKLM.hive", data, size);
  WalkAll(HKEY_LOCAL_MACHINE);
  RegKey key;
  if (key.Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Fuzz") == 0) (void)RegSetDword(key.Get(), "Written", 1);
  return 0;
}
