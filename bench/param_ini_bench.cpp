// The parameter INI reader (qvGetParamFromIni) on the file the writer makes (about 9 KB) and on the same file
// grown to 10 MB by a section of other keys after it.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "QvMpgUI.h"

namespace {

/// A folder of this process for the files, and QV_ROOT pointed at it.
const std::string& Dir() {
  static const std::string dir = [] {
    char templ[] = "/tmp/qv-param-ini-bench-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    ::setenv("QV_ROOT", templ, 1);
    return std::string(templ);
  }();
  return dir;
}

/// The writer's file, followed by padding keys up to `size` bytes when `size` is larger.
std::string MakeFile(const char* name, size_t size) {
  const std::string path = Dir() + "/" + name;
  SqvAllParam param;
  std::memset(&param, 0, sizeof param);
  std::strcpy(param.system.szTmpDir, "/tmp");
  if (qvInitIniFile(path.c_str()) != 0 || qvSetParamToIni(path.c_str(), &param) != 0) std::abort();
  const auto written = std::filesystem::file_size(path);
  if (size > written) {
    std::ofstream out(path, std::ios::app | std::ios::binary);
    out << "[Padding]\n";
    char line[64];
    for (size_t n = written + 10, i = 0; n < size; ++i) {
      const int len = std::snprintf(line, sizeof line, "Key%08zu=value of the padding key %08zu\n", i, i);
      out.write(line, len);
      n += static_cast<size_t>(len);
    }
  }
  return path;
}

void BM_GetParamFromIni(benchmark::State& state) {
  const size_t size = static_cast<size_t>(state.range(0));
  const std::string path = MakeFile(size ? "large.ini" : "normal.ini", size);
  state.counters["file bytes"] = static_cast<double>(std::filesystem::file_size(path));
  SqvAllParam param;
  for (auto _ : state) {
    std::memset(&param, 0, sizeof param);
    if (qvGetParamFromIni(path.c_str(), &param) != 0) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(param);
  }
}
// 0: the writer's file as it stands; 10 MB: grown by padding keys.
BENCHMARK(BM_GetParamFromIni)->Arg(0)->Arg(10 << 20)->Unit(benchmark::kMillisecond);

}  // namespace
