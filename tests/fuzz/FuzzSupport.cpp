#include "tests/fuzz/FuzzSupport.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "stream/files/qvmanFile.h"
#include "stream/log/CLogObject.h"

// The process's logger, under a key that no registry holds: the targets log nothing, so the parsers' speed is
// what the fuzzer sees.
CLogObject g_LogObject("SOFTWARE\\QvMpg fuzz\\no such key");

namespace qv::fuzz {

const std::string& ScratchDir() {
  static const std::string dir = [] {
    char templ[] = "/tmp/qv-fuzz-XXXXXX";
    const char* made = ::mkdtemp(templ);
    if (!made) std::abort();
    std::string d = made;
    ::setenv("QV_ROOT", d.c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", d.c_str(), 1);
    // The stream readers open their files through the file module, which refuses every open until it is
    // started; the manager starts it once per process, and so does every target here.
    (void)qvmanFInit();
    return d;
  }();
  return dir;
}

std::string WriteInput(const char* name, const uint8_t* data, size_t size) {
  const std::string path = ScratchDir() + "/" + name;
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) std::abort();
  if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
  std::fclose(f);
  return path;
}

}  // namespace qv::fuzz
