// The live input that follows the simulated deck's tape: each period reads the tape's record and shows the frame
// under the head then, with the tape's time code; held while the tape stands, black and silent while it is out.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "platform/board/TapeSource.h"
#include "platform/kernel/ManualClock.h"
#include "platform/mci/TapeRecord.h"
#include "tests/support/TestRoot.h"

namespace qv::board {
namespace {

constexpr int64_t kPeriod = mci::kTicksPerSecond / 25;  // PAL

struct Frame {
  std::vector<uint8_t> y = std::vector<uint8_t>(352 * 288), cb = std::vector<uint8_t>(176 * 144),
                       cr = std::vector<uint8_t>(176 * 144);
  PictureView View() {
    PictureView v;
    v.plane[0] = y.data();
    v.plane[1] = cb.data();
    v.plane[2] = cr.data();
    v.stride[0] = 352;
    v.stride[1] = v.stride[2] = 176;
    v.width = 352;
    v.height = 288;
    return v;
  }
  double MeanLuma() const {
    double sum = 0;
    for (uint8_t v : y) sum += v;
    return sum / static_cast<double>(y.size());
  }
};

TimeCode Tc(uint8_t h, uint8_t m, uint8_t s, uint8_t f) { return {h, m, s, f}; }

int Peak(const std::vector<int16_t>& sound) {
  int peak = 0;
  for (int16_t v : sound) peak = std::max(peak, std::abs(int{v}));
  return peak;
}

TEST(TapeSourceTest, EachPeriodShowsTheTapesFrameThenWithItsTimeCode) {
  test::TempRoot root;
  kernel::ManualClock clock(5'000 * kPeriod);
  // A PAL tape from 00:59:58:00, playing from its frame 0 at the clock's start.
  mci::TapeRecord tape;
  tape.framesPerSecond = 25;
  tape.firstTimeCode = mci::PackTimeCode(0, 59, 58, 0);
  tape.lengthFrames = 25 * 60;
  tape.mode = mci::MCI_MODE_PLAY;
  tape.refTicks = clock.Now();
  tape.speed = mci::kNormalSpeed;
  tape.stopMilliFrames = 3 * 25 * 1000;  // plays 3 s, then pauses
  tape.modeAtStop = mci::MCI_MODE_PAUSE;
  ASSERT_EQ(0, mci::SaveTapeRecord(tape));

  TapeSource source(352, 288, 25, 1, clock);
  EXPECT_FALSE(source.DropFrame());
  // Period n is looked at when the clock stands at its start.
  struct Step {
    uint64_t period;
    TimeCode tc;
    bool flash;
    bool sound;
  };
  const Step steps[] = {
      {0, Tc(0, 59, 58, 0), true, true},     {1, Tc(0, 59, 58, 1), false, true},
      {25, Tc(0, 59, 59, 0), true, true},    {50, Tc(1, 0, 0, 0), true, true},
      {74, Tc(1, 0, 0, 24), false, false},  // its period ends in the pause: silent
      {75, Tc(1, 0, 1, 0), true, false},     {90, Tc(1, 0, 1, 0), true, false},  // held
  };
  std::vector<uint8_t> held;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.period);
    clock.Advance(5'000 * kPeriod + static_cast<int64_t>(s.period) * kPeriod - clock.Now());
    EXPECT_EQ(s.tc, source.TimeCodeAt(s.period));
    Frame frame;
    source.Picture(s.period, {}, frame.View());
    EXPECT_EQ(s.flash, frame.MeanLuma() > 200) << frame.MeanLuma();
    std::vector<int16_t> sound(2 * 1920);
    source.Sound(s.period * 1920, 1920, sound.data());
    EXPECT_EQ(s.sound, Peak(sound) > 1000) << Peak(sound);
    if (s.period == 75) held = frame.y;
    if (s.period == 90) {
      EXPECT_EQ(held, frame.y) << "the frame is held while the tape stands";
    }
  }
  // Asked again later, a period keeps what it was.
  EXPECT_EQ(Tc(0, 59, 58, 1), source.TimeCodeAt(1));

  // Ejected: no time code, black and silent.
  tape.tapeIn = false;
  tape.mode = tape.modeAtStop = mci::MCI_MODE_OPEN;
  tape.speed = 0;
  ASSERT_EQ(0, mci::SaveTapeRecord(tape));
  EXPECT_EQ(std::nullopt, source.TimeCodeAt(91));
  Frame frame;
  source.Picture(91, {}, frame.View());
  EXPECT_EQ(std::vector<uint8_t>(352 * 288, 16), frame.y);
  EXPECT_EQ(std::vector<uint8_t>(176 * 144, 128), frame.cb);
  std::vector<int16_t> sound(2 * 1920, 7);
  source.Sound(91 * 1920, 1920, sound.data());
  EXPECT_EQ(0, Peak(sound));
}

TEST(TapeSourceTest, AnNtscTapeNumberedDropFrame) {
  test::TempRoot root;
  kernel::ManualClock clock(1'000'000);
  mci::TapeRecord tape;
  tape.framesPerSecond = 30;
  tape.dropFrame = true;
  tape.firstTimeCode = mci::PackTimeCode(0, 0, 59, 28);
  tape.lengthFrames = 30 * 600;
  tape.mode = tape.modeAtStop = mci::MCI_MODE_PLAY;
  tape.refTicks = clock.Now();
  tape.speed = mci::kNormalSpeed;
  ASSERT_EQ(0, mci::SaveTapeRecord(tape));
  TapeSource source(352, 240, 30000, 1001, clock);
  EXPECT_TRUE(source.DropFrame());
  const TimeCode expected[] = {Tc(0, 0, 59, 28), Tc(0, 0, 59, 29), Tc(0, 1, 0, 2), Tc(0, 1, 0, 3)};
  for (uint64_t n = 0; n < 4; ++n) {
    // The tape runs at 29.97 frames a second of the steady clock; look at it at each of its frames.
    clock.Advance(n == 0 ? 0 : mci::kTicksPerSecond * 1001 / 30000 + 1);
    EXPECT_EQ(expected[n], source.TimeCodeAt(n)) << n;
  }
  // No record at all: no tape.
  std::remove(mci::TapeRecordPath().c_str());
  EXPECT_EQ(std::nullopt, source.TimeCodeAt(10));
}

// A period looked at late (a busy machine) still sees the tape at its own time: consecutive periods show consecutive
// tape frames, never a skip.
TEST(TapeSourceTest, ALatePeriodSeesTheTapeAtItsOwnTime) {
  test::TempRoot root;
  kernel::ManualClock clock(5'000 * kPeriod);
  mci::TapeRecord tape;
  tape.framesPerSecond = 25;
  tape.firstTimeCode = mci::PackTimeCode(1, 0, 0, 0);
  tape.lengthFrames = 25 * 60;
  tape.mode = tape.modeAtStop = mci::MCI_MODE_PLAY;
  tape.refTicks = clock.Now();
  tape.speed = mci::kNormalSpeed;
  ASSERT_EQ(0, mci::SaveTapeRecord(tape));
  TapeSource source(352, 288, 25, 1, clock);
  EXPECT_EQ(Tc(1, 0, 0, 0), source.TimeCodeAt(0));
  clock.Advance(kPeriod * 5 / 2);  // period 1 is asked for two and a half periods on
  EXPECT_EQ(Tc(1, 0, 0, 1), source.TimeCodeAt(1));
  EXPECT_EQ(Tc(1, 0, 0, 2), source.TimeCodeAt(2));
}

}  // namespace
}  // namespace qv::board
