#include "manager/DelayLoop.h"

#include <atomic>

#include "platform/sys/TickCount.h"

namespace qv::manager {

namespace {

constexpr uint32_t kPasses = 10;
constexpr uint64_t kBlock = 10'000;

std::atomic<uint32_t> g_loopsPerMs{0};

// The empty count-down loop that both the calibration and the delays run, so that they spin at the same speed. The
// counter is volatile so that the compiler keeps every iteration.
void Spin(uint64_t iterations) {
  volatile uint64_t left = iterations;
  while (left != 0) left = left - 1;
}

}  // namespace

uint32_t CalibrateDelayLoop(const TickSource& tick) {
  uint64_t sum = 0;
  for (uint32_t pass = 0; pass < kPasses; ++pass) {
    // Start on a tick's edge, so that the blocks run a whole number of ticks.
    const uint32_t before = tick();
    uint32_t start = before;
    while (start == before) start = tick();
    uint64_t blocks = 0;
    uint32_t end = start;
    do {
      Spin(kBlock);
      ++blocks;
      end = tick();
    } while (end == start);
    sum += blocks * kBlock / (end - start);
  }
  const uint64_t perMs = sum / kPasses;
  const auto result = static_cast<uint32_t>(perMs > UINT32_MAX ? UINT32_MAX : perMs);
  g_loopsPerMs.store(result, std::memory_order_relaxed);
  return result;
}

uint32_t CalibrateDelayLoop() { return CalibrateDelayLoop(sys::GetTickCount); }

uint32_t DelayLoopsPerMs() { return g_loopsPerMs.load(std::memory_order_relaxed); }

uint64_t DelayIterations(uint32_t microseconds) {
  const uint64_t perUs = (uint64_t{DelayLoopsPerMs()} + 999) / 1000;
  return perUs * microseconds;
}

void DelayMicroseconds(uint32_t microseconds) { Spin(DelayIterations(microseconds)); }

}  // namespace qv::manager
