// The deck callbacks as the dialogs call them: registered ones are called with the packed time code, missing ones
// answer as a deck that is not connected and are never called.

#include "settings/DeckCallbacks.h"

#include <gtest/gtest.h>

#include "tests/support/Packed.h"

namespace {

using qv::settings::DeckCallbacks;
using qv::test::Val;

// What the controller's callbacks saw and answer; the callbacks are plain functions, as the controller's are.
struct Deck {
  int32_t seekArgument = 0;
  int seeks = 0;
  int32_t result = 0;
  int32_t value = 0;
  int calls = 0;
};
Deck g_deck;

int32_t Seek(int32_t tc) {
  g_deck.seekArgument = tc;
  ++g_deck.seeks;
  return g_deck.result;
}
int32_t OtherSeek(int32_t) { return 0x1234; }
int32_t Get(int32_t* out) {
  ++g_deck.calls;
  *out = g_deck.value;
  return g_deck.result;
}

class DeckCallbacksTest : public testing::Test {
 protected:
  DeckCallbacksTest() { g_deck = Deck{}; }
};

TEST_F(DeckCallbacksTest, NeverRegisteredCountsAsNotConnected) {
  const DeckCallbacks deck;
  SqvTimeCode tc{1, 2, 3, 4};
  int32_t value = 99;
  EXPECT_EQ(kQvVtrNotConnected, deck.Seek(tc));
  EXPECT_EQ(kQvVtrNotConnected, deck.GetTc(&tc));
  EXPECT_EQ(4, Val(tc.bFrame));  // untouched
  EXPECT_EQ(kQvVtrNotConnected, deck.GetTape(&value));
  EXPECT_EQ(kQvVtrNotConnected, deck.GetLastMciError(&value));
  EXPECT_EQ(99, value);
  EXPECT_EQ(0, deck.GetStatus(&value));
  EXPECT_EQ(kQvVtrStatusDisconnected, value);
  // The deck's error group in the high word, as the dialogs read it.
  EXPECT_EQ(0x0801u, static_cast<uint32_t>(kQvVtrNotConnected) >> 16);
}

TEST_F(DeckCallbacksTest, RegisteredCallbacksGetThePackedTimeCode) {
  DeckCallbacks deck;
  deck.Set({Seek, Get, Get, Get, Get});
  g_deck.result = 5;
  EXPECT_EQ(5, deck.Seek({23, 59, 58, 29}));
  EXPECT_EQ(0x1D3A3B17, g_deck.seekArgument);  // hours in the low byte

  g_deck.result = 0;
  g_deck.value = 0x04030201;
  SqvTimeCode tc{};
  EXPECT_EQ(0, deck.GetTc(&tc));
  EXPECT_EQ(1, Val(tc.bHour));
  EXPECT_EQ(2, Val(tc.bMinute));
  EXPECT_EQ(3, Val(tc.bSecond));
  EXPECT_EQ(4, Val(tc.bFrame));

  // A failed call's word is not the deck's time code.
  g_deck.result = kQvVtrNotConnected;
  g_deck.value = 0x05050505;
  EXPECT_EQ(kQvVtrNotConnected, deck.GetTc(&tc));
  EXPECT_EQ(1, Val(tc.bHour));

  int32_t value = 0;
  g_deck.result = 0;
  g_deck.value = 263;
  EXPECT_EQ(0, deck.GetStatus(&value));
  EXPECT_EQ(263, value);
  g_deck.value = 1;
  EXPECT_EQ(0, deck.GetTape(&value));
  EXPECT_EQ(1, value);
  g_deck.value = 275;
  g_deck.result = -0x7FFF0001;
  EXPECT_EQ(-0x7FFF0001, deck.GetLastMciError(&value));
  EXPECT_EQ(5, g_deck.calls);
}

TEST_F(DeckCallbacksTest, ACallbackSetToNullIsNotCalled) {
  DeckCallbacks deck;
  deck.Set({Seek, Get, Get, Get, Get});
  deck.Set({nullptr, Get, nullptr, Get, Get});
  EXPECT_EQ(kQvVtrNotConnected, deck.Seek({}));
  int32_t status = 0;
  EXPECT_EQ(0, deck.GetStatus(&status));
  EXPECT_EQ(kQvVtrStatusDisconnected, status);
  EXPECT_EQ(0, g_deck.seeks);
  EXPECT_EQ(0, g_deck.calls);
}

TEST_F(DeckCallbacksTest, WithSeekReplacesOnlyTheSeek) {
  DeckCallbacks deck;
  deck.Set({Seek, Get, Get, Get, Get});
  const DeckCallbacks other = deck.WithSeek(OtherSeek);
  EXPECT_EQ(0x1234, other.Seek({}));
  EXPECT_EQ(0, g_deck.seeks);
  int32_t value = 0;
  g_deck.value = 7;
  EXPECT_EQ(0, other.GetStatus(&value));
  EXPECT_EQ(7, value);
  EXPECT_EQ(kQvVtrNotConnected, deck.WithSeek(nullptr).Seek({}));
  EXPECT_EQ(0, deck.Seek({}));  // the registered ones stay
  EXPECT_EQ(1, g_deck.seeks);
}

}  // namespace
