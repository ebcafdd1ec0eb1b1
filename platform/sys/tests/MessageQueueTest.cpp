#include "platform/sys/MessageQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Thread.h"
#include "tests/support/Wait.h"

namespace qv::sys {
namespace {

constexpr int64_t kMs = 10'000;  // 100-ns ticks

// Control messages the loop under test obeys on its own thread; all others it records.
constexpr uint32_t kSetTimer = WM_USER + 1;   // wParam id, lParam ms
constexpr uint32_t kKillTimer = WM_USER + 2;  // wParam id
constexpr uint32_t kBusy = WM_USER + 3;       // the handler takes lParam ms of the test's time
constexpr uint32_t kHold = WM_USER + 4;       // the handler waits until the test releases it
constexpr uint32_t kQuit = WM_USER + 5;       // PostQuitMessage(wParam)

// A thread running a message loop on a time the test moves on.
class LoopFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    SetMessageTime([this] { return m_now.load(); });
    m_thread = std::make_unique<Thread>([this] { return Loop(); }, false);
    ASSERT_TRUE(m_thread->IsValid());
  }
  void TearDown() override {
    if (m_thread->Join(0) != kWaitObject0) {
      EXPECT_TRUE(PostThreadMessageA(m_thread->Id(), WM_QUIT, 0, 0));
    }
    m_thread.reset();
    SetMessageTime(nullptr);
  }

  uint32_t Loop() {
    Msg msg;
    while (GetMessageA(&msg)) {
      switch (msg.message) {
        case kSetTimer: SetTimer(msg.wParam, static_cast<uint32_t>(msg.lParam)); break;
        case kKillTimer: m_killed = KillTimer(msg.wParam); break;
        case kBusy: Advance(msg.lParam); break;
        case kHold: m_holding.Set(); (void)m_release.Wait(kInfinite); break;
        case kQuit: PostQuitMessage(static_cast<int>(msg.wParam)); break;
        default: Record(msg); break;
      }
      if (msg.message != WM_TIMER) ++m_handled;  // the posts the test counts
    }
    return static_cast<uint32_t>(msg.wParam);
  }

  void Record(const Msg& msg) {
    std::lock_guard lock(m_mutex);
    m_log.push_back(msg);
  }
  void Advance(int64_t ms) {
    m_now += ms * kMs;
    WakeMessageLoops();
  }
  void Post(uint32_t message, uintptr_t wParam = 0, intptr_t lParam = 0) {
    ASSERT_TRUE(PostThreadMessageA(m_thread->Id(), message, wParam, lParam));
    ++m_posted;
  }
  // Waits until the loop has handled every post and blocks with nothing due, then takes what it recorded.
  std::vector<Msg> Settle() {
    EXPECT_TRUE(test::WaitUntil([&] {
      return m_handled.load() == m_posted.load() && IsThreadWaiting(m_thread->Id());
    }));
    std::lock_guard lock(m_mutex);
    return std::exchange(m_log, {});
  }
  // Waits for `count` recorded messages after a time step (the loop wakes on its own), then settles.
  std::vector<Msg> Collect(size_t count) {
    EXPECT_TRUE(test::WaitUntil([&] {
      std::lock_guard lock(m_mutex);
      return m_log.size() >= count;
    }));
    return Settle();
  }

  std::atomic<int64_t> m_now{1'000 * kMs};
  std::atomic<uint64_t> m_posted{0}, m_handled{0};
  std::atomic<bool> m_killed{false};
  Event m_holding, m_release;
  std::mutex m_mutex;
  std::vector<Msg> m_log;  // guarded by m_mutex
  std::unique_ptr<Thread> m_thread;
};

Msg Timer(uintptr_t id) { return {WM_TIMER, id, 0}; }
Msg User(uint32_t n) { return {WM_USER + 100 + n, n, -static_cast<intptr_t>(n)}; }

TEST_F(LoopFixture, TimersComeAsWindowsMakesThem) {
  struct Step {
    const char* name;
    std::function<void()> act;
    std::vector<Msg> expected;
  };
  const std::vector<Step> steps = {
      {"a 50 ms timer is quiet before its period", [&] { Post(kSetTimer, 1, 50); Settle(); Advance(49); }, {}},
      {"and comes once it is due", [&] { Advance(1); }, {Timer(1)}},
      {"then every period", [&] { Advance(50); }, {Timer(1)}},
      {"posted messages come before a due timer, and one tick stands for the periods a busy handler missed",
       [&] {
         Post(kHold);
         ASSERT_EQ(kWaitObject0, m_holding.Wait(kInfinite));
         Advance(170);
         Post(WM_USER + 101, 1, -1);
         Post(WM_USER + 102, 2, -2);
         m_release.Set();
       },
       {User(1), User(2), Timer(1)}},
      {"the tick after keeps the timer's cadence", [&] { Advance(30); }, {Timer(1)}},
      {"a 3 s timer beside it",
       [&] {
         Advance(20);
         Post(kSetTimer, 2, 3000);
         Settle();
         Advance(2930);
       },
       {Timer(1)}},
      {"a handler busy for 3 s gets one tick of each timer after it, the one due first first",
       [&] { Post(kBusy, 0, 3000); }, {Timer(1), Timer(2)}},
      {"a killed timer stays quiet, and the other keeps its cadence", [&] { Post(kKillTimer, 1); Settle(); Advance(69); },
       {}},
      {"the other still comes", [&] { Advance(1); }, {Timer(2)}},
      {"setting an existing id restarts it", [&] { Advance(2000); Post(kSetTimer, 2, 3000); Settle(); Advance(1000); },
       {}},
      {"at its new period", [&] { Advance(2000); }, {Timer(2)}},
      {"killed, it stays quiet however long", [&] { Post(kKillTimer, 2); Settle(); Advance(60'000); }, {}},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    step.act();
    const std::vector<Msg> got = step.expected.empty() ? Settle() : Collect(step.expected.size());
    EXPECT_EQ(step.expected, got);
  }
  EXPECT_TRUE(m_killed.load());

  // A timer id the thread does not have.
  Post(kKillTimer, 9);
  Settle();
  EXPECT_FALSE(m_killed.load());

  // WM_QUIT ends the loop with the code PostQuitMessage gave, after the messages posted before it.
  Post(WM_USER + 103, 3, -3);
  Post(kQuit, 7);
  ASSERT_EQ(kWaitObject0, m_thread->Join(static_cast<uint32_t>(test::kWaitLimit.count())));
  uint32_t code = 0;
  ASSERT_TRUE(m_thread->GetExitCode(&code));
  EXPECT_EQ(7u, code);
  EXPECT_EQ(std::vector<Msg>{User(3)}, m_log);

  // The thread has ended: a post fails.
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(m_thread->Id(), WM_USER, 0, 0));
  EXPECT_EQ(kErrorInvalidThreadId, GetLastError());
}

TEST(MessageQueueTest, AThreadHasItsQueueFromItsStartAndAPostedQuitEndsTheLoop) {
  std::vector<Msg> got;
  Thread thread(
      [&] {
        Msg msg;
        while (GetMessageA(&msg)) got.push_back(msg);
        return static_cast<uint32_t>(msg.wParam + 100);
      },
      true);
  ASSERT_TRUE(thread.IsValid());
  // Posted before the body runs: kept until the loop takes them.
  ASSERT_TRUE(PostThreadMessageA(thread.Id(), WM_USER, 1, 2));
  ASSERT_TRUE(PostThreadMessageA(thread.Id(), WM_QUIT, 5, 0));
  ASSERT_TRUE(PostThreadMessageA(thread.Id(), WM_USER, 3, 4));  // after the quit: never taken
  thread.Resume();
  ASSERT_EQ(kWaitObject0, thread.Join(static_cast<uint32_t>(test::kWaitLimit.count())));
  EXPECT_EQ((std::vector<Msg>{{WM_USER, 1, 2}}), got);
  uint32_t code = 0;
  ASSERT_TRUE(thread.GetExitCode(&code));
  EXPECT_EQ(105u, code);

  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(thread.Id(), WM_USER, 0, 0));
  EXPECT_EQ(kErrorInvalidThreadId, GetLastError());
  SetLastError(0);
  EXPECT_FALSE(PostThreadMessageA(0, WM_USER, 0, 0));
  EXPECT_EQ(kErrorInvalidThreadId, GetLastError());
}

TEST(MessageQueueTest, OnTheSteadyClockATimerWakesTheWaitingLoop) {
  // The real clock: a 1 ms timer must come without anyone waking the loop.
  SetTimer(4, 1);
  Msg msg;
  ASSERT_TRUE(GetMessageA(&msg));
  EXPECT_EQ(Timer(4), msg);
  EXPECT_TRUE(KillTimer(4));
}

}  // namespace
}  // namespace qv::sys
