// The private-profile (INI) reader: section names, each section's key names and values, and one write.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/sys/Profile.h"
#include "tests/fuzz/FuzzSupport.h"

// Walks the profile the way a caller would who knows none of its names: the section list gives
// each section, a null key gives that section's key list, and each key is then read as a string
// and as a number. The write comes last, so the reads see the input's bytes as they came.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string path = qv::fuzz::WriteInput("fuzz.ini", data, size);
  std::vector<char> sections(65536);
  const uint32_t n = qv::sys::GetPrivateProfileSectionNamesA(sections.data(), sections.size(), path.c_str());
  // One budget for the whole input, not per section: a section with three keys uses four of the
  // 1000.
  int calls = 0;
  for (const char* app = sections.data(); app < sections.data() + n && *app && calls < 1000; app += std::strlen(app) + 1) {
    std::vector<char> keys(65536);
    const uint32_t k =
        qv::sys::GetPrivateProfileStringA(app, nullptr, "", keys.data(), keys.size(), path.c_str());
    for (const char* key = keys.data(); key < keys.data() + k && *key && calls < 1000; key += std::strlen(key) + 1) {
      char value[300];
      (void)qv::sys::GetPrivateProfileStringA(app, key, "def", value, sizeof value, path.c_str());
      (void)qv::sys::GetPrivateProfileIntA(app, key, -1, path.c_str());
      ++calls;
    }
    ++calls;
  }
  (void)qv::sys::WritePrivateProfileStringA("Fuzz", "Key", "Value", path.c_str());
  return 0;
}
