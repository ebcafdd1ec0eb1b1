#include <benchmark/benchmark.h>

#include "platform/sys/LastError.h"

// Baseline: the cost of the thread's last-error slot, which every platform call touches.
static void BM_LastError(benchmark::State& state) {
  for (auto _ : state) {
    qv::sys::SetLastError(5);
    benchmark::DoNotOptimize(qv::sys::GetLastError());
  }
}
BENCHMARK(BM_LastError);
