// The player's TAP state machine against the tests' own, and the paths it takes between states.

#include <gtest/gtest.h>

#include <string>

#include "platform/stapl/TapState.h"
#include "platform/stapl/tests/ScanChain.h"

namespace {

using namespace qv::stapl;
using qv::stapl::test::NextTap;
using qv::stapl::test::Tap;
using qv::stapl::test::TapName;

constexpr int kStates = 16;

std::string Text(const std::vector<bool>& tms) {
  std::string text;
  for (bool b : tms) text += b ? '1' : '0';
  return text;
}

TEST(TapStateTest, FollowsTheStandardStateMachineAndItsNames) {
  for (int s = 0; s < kStates; ++s) {
    const auto state = static_cast<TapState>(s);
    const auto model = static_cast<Tap>(s);
    EXPECT_EQ(std::string(TapName(model)), TapStateName(state));
    EXPECT_EQ(state, TapStateNamed(TapName(model)));
    for (bool tms : {false, true}) {
      EXPECT_EQ(static_cast<int>(NextTap(model, tms)), static_cast<int>(NextTapState(state, tms)))
          << TapName(model) << " tms " << tms;
    }
  }
  EXPECT_EQ(TapState::kDrPause, TapStateNamed("drpause"));
  EXPECT_FALSE(TapStateNamed("PAUSE"));
  int stable = 0;
  for (int s = 0; s < kStates; ++s) stable += IsStableTapState(static_cast<TapState>(s)) ? 1 : 0;
  EXPECT_EQ(4, stable);
}

TEST(TapStateTest, PathsBetweenStableStatesAreTheDefaultOnes) {
  struct Case {
    TapState from;
    TapState to;
    const char* tms;
  };
  const Case cases[] = {
      {TapState::kReset, TapState::kIdle, "0"},
      {TapState::kReset, TapState::kDrPause, "01010"},
      {TapState::kReset, TapState::kIrPause, "011010"},
      {TapState::kIdle, TapState::kIdle, ""},
      {TapState::kIdle, TapState::kDrPause, "1010"},
      {TapState::kIdle, TapState::kIrPause, "11010"},
      {TapState::kIdle, TapState::kReset, "11111"},
      {TapState::kDrPause, TapState::kIdle, "110"},
      {TapState::kDrPause, TapState::kIrPause, "1111010"},
      {TapState::kIrPause, TapState::kIdle, "110"},
      {TapState::kIrPause, TapState::kDrPause, "111010"},
      {TapState::kReset, TapState::kReset, "11111"},
      // Into the shift states, always by way of capture.
      {TapState::kIdle, TapState::kDrShift, "100"},
      {TapState::kIdle, TapState::kIrShift, "1100"},
      {TapState::kDrPause, TapState::kDrShift, "11100"},
      {TapState::kIrPause, TapState::kIrShift, "111100"},
      // Out of a scan.
      {TapState::kDrExit1, TapState::kIdle, "10"},
      {TapState::kDrExit1, TapState::kDrPause, "0"},
      {TapState::kIrExit1, TapState::kIrPause, "0"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.tms, Text(TapPath(c.from, c.to))) << TapStateName(c.from) << " to " << TapStateName(c.to);
  }
}

TEST(TapStateTest, EveryPathArrivesWithoutAResetOrAShiftOnTheWay) {
  for (int f = 0; f < kStates; ++f) {
    for (int t = 0; t < kStates; ++t) {
      const auto from = static_cast<TapState>(f);
      const auto to = static_cast<TapState>(t);
      SCOPED_TRACE(std::string(TapStateName(from)) + " to " + std::string(TapStateName(to)));
      Tap at = static_cast<Tap>(f);
      Tap before = at;
      const std::vector<bool> path = TapPath(from, to);
      for (size_t i = 0; i < path.size(); ++i) {
        before = at;
        at = NextTap(at, path[i]);
        if (i + 1 < path.size() && to != TapState::kReset) {
          EXPECT_NE(Tap::kReset, at);
          EXPECT_NE(Tap::kDrShift, at);
          EXPECT_NE(Tap::kIrShift, at);
        }
      }
      EXPECT_EQ(t, static_cast<int>(at));
      if ((to == TapState::kDrShift || to == TapState::kIrShift) && from != to) {
        EXPECT_TRUE(before == Tap::kDrCapture || before == Tap::kIrCapture) << TapName(before);
      }
    }
  }
}

}  // namespace
