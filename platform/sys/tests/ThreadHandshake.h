#pragma once
// The handshake of the thread tests: rather than sleeping in the hope that another thread got into its wait, a
// test waits until the layer reports that thread blocked (IsThreadWaiting), and only then wakes it.

#include <chrono>
#include <cstdint>
#include <thread>

#include "platform/sys/Completion.h"

namespace qv::test {

/// Waits until thread `threadId` is blocked in one of the layer's waits; false when `limit` passed first.
inline bool AwaitThreadWaiting(uint32_t threadId, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!sys::IsThreadWaiting(threadId)) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::yield();
  }
  return true;
}

}  // namespace qv::test
