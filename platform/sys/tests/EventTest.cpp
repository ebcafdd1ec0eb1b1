#include "platform/sys/Event.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <thread>

#include "platform/sys/Completion.h"

namespace qv::sys {
namespace {

TEST(EventTest, ManualResetStaysSetAutoResetIsTakenByOneWait) {
  struct Case {
    const char* name;
    bool manualReset;
    bool initialState;
  };
  const Case cases[] = {
      {"manual, set later", true, false},
      {"manual, created set", true, true},
      {"auto, set later", false, false},
      {"auto, created set", false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Event event(c.manualReset, c.initialState);
    EXPECT_EQ(c.initialState, event.IsSet());
    if (!c.initialState) {
      EXPECT_EQ(kWaitTimeout, event.Wait(0));
      event.Set();
    }
    EXPECT_TRUE(event.IsSet());
    EXPECT_EQ(kWaitObject0, event.Wait(0));
    EXPECT_EQ(c.manualReset, event.IsSet());
    EXPECT_EQ(c.manualReset ? kWaitObject0 : kWaitTimeout, event.Wait(0));
    event.Set();
    event.Reset();
    EXPECT_FALSE(event.IsSet());
    EXPECT_EQ(kWaitTimeout, event.Wait(0));
  }
}

TEST(EventTest, AutoResetSetReleasesExactlyOneOfTwoWaiters) {
  Event event(false, false);
  std::atomic<int> gained{0}, timedOut{0};
  std::atomic<uint32_t> ids[2] = {0, 0};
  auto waiter = [&](int i) {
    ids[i] = CurrentThreadId();
    if (event.Wait(300) == kWaitObject0) ++gained; else ++timedOut;
  };
  std::thread a(waiter, 0), b(waiter, 1);
  // Both are blocked on the event before it is set (unless one has timed out already on a loaded machine: one of
  // them still takes the set and the other times out).
  auto blocked = [&](int i) { return ids[i].load() != 0 && IsThreadWaiting(ids[i].load()); };
  while (!(blocked(0) && blocked(1)) && timedOut.load() == 0) std::this_thread::yield();
  event.Set();
  a.join();
  b.join();
  EXPECT_EQ(1, gained.load());
  EXPECT_EQ(1, timedOut.load());
  EXPECT_FALSE(event.IsSet());
}

}  // namespace
}  // namespace qv::sys
