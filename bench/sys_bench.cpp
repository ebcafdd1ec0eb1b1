#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "platform/sys/LastError.h"
#include "stream/log/CLogObject.h"
#include "stream/log/FormatArg.h"
#include "stream/mux/Crc32.h"

// A logger over a key that does not exist: every level is off, as in production without "Print Mode".
CLogObject g_LogObject("SOFTWARE\\QvMpg benchmark\\no such key");

// The cost of the thread's last-error slot, which every platform call touches.
static void BM_LastError(benchmark::State& state) {
  for (auto _ : state) {
    qv::sys::SetLastError(5);
    benchmark::DoNotOptimize(qv::sys::GetLastError());
  }
}
BENCHMARK(BM_LastError);

// Trace calls sit on every block and area operation: with tracing off they must cost one bit test.
static void BM_PrintTraceDisabled(benchmark::State& state) {
  uint32_t block = 0;
  for (auto _ : state) {
    g_LogObject.PrintTrace("Entry receice DMA EncodeBlock %08x\n", block++);
  }
  benchmark::DoNotOptimize(block);
}
BENCHMARK(BM_PrintTraceDisabled);

// Formatting one typical error line when logging is on.
static void BM_FormatErrorLine(benchmark::State& state) {
  char line[1024];
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::stream::FormatTo(line, sizeof line, "Cannot read file (h=0x%08X, code=%ld)\n",
                                                  {uint32_t{0x1234}, 2}));
  }
}
BENCHMARK(BM_FormatErrorLine);

// The section CRC, per section size: a PAT (12 bytes), a PMT (53) and a program stream map (up to 51).
static void BM_Crc32(benchmark::State& state) {
  std::vector<uint8_t> section(static_cast<size_t>(state.range(0)));
  for (size_t i = 0; i < section.size(); ++i) section[i] = static_cast<uint8_t>(i * 37 + 11);
  for (auto _ : state) {
    benchmark::DoNotOptimize(qv::stream::Crc32(section));
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_Crc32)->Arg(12)->Arg(53)->Arg(4096);
