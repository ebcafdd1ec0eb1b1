#include "platform/sys/Thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <set>
#include <vector>

namespace qv::sys {
namespace {

using Clock = std::chrono::steady_clock;
constexpr int64_t kSlack = 2000;

int64_t MsSince(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(ThreadTest, SuspendedThreadRunsOnlyAfterResume) {
  std::atomic<bool> ran{false};
  Thread thread(
      [&] {
        ran = true;
        return 42u;
      },
      true);
  ASSERT_TRUE(thread.IsValid());
  EXPECT_EQ(kWaitTimeout, thread.Join(50));
  EXPECT_FALSE(ran.load());
  uint32_t code = 0;
  ASSERT_TRUE(thread.GetExitCode(&code));
  EXPECT_EQ(kStillActive, code);

  thread.Resume();
  EXPECT_EQ(kWaitObject0, thread.Join(5000));
  EXPECT_TRUE(ran.load());
  ASSERT_TRUE(thread.GetExitCode(&code));
  EXPECT_EQ(42u, code);
  EXPECT_EQ(kWaitObject0, thread.Join(0));
}

TEST(ThreadTest, JoinTimesOutWhileTheBodyRuns) {
  Event release;
  Thread thread([&] { return release.Wait(kInfinite) == kWaitObject0 ? 0u : 1u; }, false);
  const auto start = Clock::now();
  EXPECT_EQ(kWaitTimeout, thread.Join(80));
  const int64_t elapsed = MsSince(start);
  EXPECT_GE(elapsed, 80);
  EXPECT_LT(elapsed, 80 + kSlack);
  uint32_t code = 0;
  ASSERT_TRUE(thread.GetExitCode(&code));
  EXPECT_EQ(kStillActive, code);

  release.Set();
  EXPECT_EQ(kWaitObject0, thread.Join(kInfinite));
  ASSERT_TRUE(thread.GetExitCode(&code));
  EXPECT_EQ(0u, code);
  EXPECT_FALSE(thread.GetExitCode(nullptr));
}

TEST(ThreadTest, NeverResumedThreadIsDestroyedWithoutRunningItsBody) {
  std::atomic<bool> ran{false};
  {
    Thread thread(
        [&] {
          ran = true;
          return 0u;
        },
        true);
  }
  EXPECT_FALSE(ran.load());
}

TEST(ThreadTest, IdsAreSmallUniqueAndSeenByTheThreadItself) {
  const uint32_t mainId = CurrentThreadId();
  EXPECT_NE(0u, mainId);
  EXPECT_EQ(mainId, CurrentThreadId());

  std::set<uint32_t> ids{mainId};
  std::vector<std::unique_ptr<Thread>> threads;
  std::vector<std::unique_ptr<std::atomic<uint32_t>>> seen;
  for (int i = 0; i < 8; ++i) {
    seen.push_back(std::make_unique<std::atomic<uint32_t>>(0));
    auto* slot = seen.back().get();
    threads.push_back(std::make_unique<Thread>(
        [slot] {
          *slot = CurrentThreadId();
          return 0u;
        },
        true));
    EXPECT_TRUE(ids.insert(threads.back()->Id()).second) << "id reused: " << threads.back()->Id();
  }
  for (auto& t : threads) t->Resume();
  for (size_t i = 0; i < threads.size(); ++i) {
    ASSERT_EQ(kWaitObject0, threads[i]->Join(5000));
    EXPECT_EQ(threads[i]->Id(), seen[i]->load());
  }
  for (uint32_t id : ids) EXPECT_LT(id, 1000u);
}

TEST(ThreadTest, BodyAndItsCapturesAreGoneWhenTheEndIsSignalled) {
  auto owned = std::make_shared<int>(5);
  std::weak_ptr<int> watch = owned;
  Thread thread([owned = std::move(owned)] { return static_cast<uint32_t>(*owned); }, false);
  ASSERT_EQ(kWaitObject0, thread.Join(5000));
  EXPECT_TRUE(watch.expired());
  uint32_t code = 0;
  ASSERT_TRUE(thread.GetExitCode(&code));
  EXPECT_EQ(5u, code);
}

}  // namespace
}  // namespace qv::sys
