#include "platform/sys/TickCount.h"

#include <gtest/gtest.h>

#include <chrono>

#include "tests/support/Wait.h"

namespace {

TEST(TickCountTest, CountsMillisecondsForward) {
  const uint32_t start = qv::sys::GetTickCount();
  const auto begun = std::chrono::steady_clock::now();
  // The tick moves on by itself; wait for two changes, then compare with the clock that passed meanwhile.
  uint32_t now = start;
  ASSERT_TRUE(qv::test::WaitUntil([&] {
    now = qv::sys::GetTickCount();
    return now - start >= 2;
  }));
  const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun);
  EXPECT_LE(now - start, static_cast<uint32_t>(passed.count()) + 1);
}

}  // namespace
