// The rounds of a format thread's loop: when it reads at once, when it resets the add events and when it waits.

#include "manager/jobs/ReadRounds.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/sys/Event.h"
#include "platform/sys/Waitable.h"

namespace {

bool IsSet(qv::sys::Event& event) { return event.Wait(0) == qv::sys::kWaitObject0; }

// Each case starts after a wait that found the events set; 'm' is a round that moved data, '-' one that did not.
// After every round: whether the loop waits before the next, and whether the events are still set.
TEST(ReadRoundsTest, WaitsOnlyAfterTwoEmptyRoundsAndResetsAfterTheFirst) {
  struct Case {
    const char* name;
    const char* rounds;
    const char* waits;   // 'w' waits, 'r' reads at once
    const char* events;  // 's' still set, 'x' reset
  };
  const Case cases[] = {
      {"data keeps the loop reading and leaves the events set", "mmm", "rrr", "sss"},
      {"an empty round resets and reads once more, a second waits", "--", "rw", "xx"},
      {"data found after the reset is read on without a wait: no add will set the events again", "-mm-", "rrrr",
       "xxxx"},
      {"after data the next empty round resets again before it waits", "-m--", "rrrw", "xxxx"},
      {"an empty round after the wait resets again", "--m--", "rwrrw", "xxsxx"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::sys::Event add(true, true), raw(true, true);
    qv::manager::ReadRounds rounds({&add, &raw}, "reset\n");
    EXPECT_TRUE(rounds.MustWait()) << "the first round waits";
    const std::string moves = c.rounds;
    for (size_t i = 0; i < moves.size(); ++i) {
      SCOPED_TRACE("round " + std::to_string(i));
      rounds.Done(moves[i] == 'm');
      EXPECT_EQ(c.waits[i] == 'w', rounds.MustWait());
      EXPECT_EQ(c.events[i] == 's', IsSet(add));
      EXPECT_EQ(c.events[i] == 's', IsSet(raw));
      if (rounds.MustWait()) {
        // the wait returns once a block comes
        add.Set();
        raw.Set();
      }
    }
  }
}

}  // namespace
