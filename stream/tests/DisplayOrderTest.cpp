// Presentation distances from the display order of a GOP: the board's open GOPs, closed GOPs, I and P pictures
// only, runs cut where they are very long, temporal references that wrap or have gaps, and what does not fit.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "stream/es/DisplayOrder.h"

namespace {

using qv::stream::DisplayOrder;

struct Run {
  std::vector<uint16_t> temporalReferences;  // decoding order
  std::vector<uint8_t> distances;            // expected
  uint32_t delay;                            // expected after the run
};

struct Case {
  const char* what;
  std::vector<Run> runs;
};

const Case kCases[] = {
    {"the board's open GOPs: I 2 B 0 B 1 P 5 B 3 B 4",
     {{{2, 0, 1, 5, 3, 4}, {3, 0, 0, 3, 0, 0}, 1}, {{2, 0, 1, 5, 3, 4, 8, 6, 7}, {3, 0, 0, 3, 0, 0, 3, 0, 0}, 1}}},
    {"closed GOPs: I 0 P 3 B 1 B 2; the I picture is shown one period after it is decoded",
     {{{0, 3, 1, 2, 6, 4, 5}, {1, 3, 0, 0, 3, 0, 0}, 1}, {{0, 3, 1, 2}, {1, 3, 0, 0}, 1}}},
    {"one B picture between references", {{{1, 0, 3, 2}, {2, 0, 2, 0}, 1}}},
    {"I and P pictures only: each shown as it is decoded", {{{0, 1, 2, 3}, {0, 0, 0, 0}, 0}, {{0, 1}, {0, 0}, 0}}},
    {"B pictures after a GOP without them: the delay comes and stays",
     {{{0, 1, 2}, {0, 0, 0}, 0}, {{0, 3, 1, 2}, {1, 3, 0, 0}, 1}, {{0, 1, 2}, {1, 1, 1}, 1}}},
    {"a run cut before a reference picture, its B pictures in the next run (no GOP header between)",
     {{{2, 0, 1, 5, 3, 4}, {3, 0, 0, 3, 0, 0}, 1}, {{8, 6, 7, 11, 9, 10}, {3, 0, 0, 3, 0, 0}, 1}}},
    {"temporal references that wrap at 1024", {{{1022, 1020, 1021, 1, 1023, 0}, {3, 0, 0, 3, 0, 0}, 1}}},
    {"an open GOP whose leading B pictures were cut out", {{{2, 5, 3, 4, 8, 6, 7}, {1, 3, 0, 0, 3, 0, 0}, 1}}},
    {"a single picture", {{{0}, {0}, 0}}},
};

TEST(DisplayOrderTest, DistancesOfRuns) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    DisplayOrder order;
    EXPECT_EQ(0u, order.Delay());
    for (size_t r = 0; r < c.runs.size(); ++r) {
      SCOPED_TRACE(r);
      std::vector<uint8_t> distances;
      ASSERT_TRUE(order.Place(c.runs[r].temporalReferences, &distances));
      EXPECT_EQ(c.runs[r].distances, distances);
      EXPECT_EQ(c.runs[r].delay, order.Delay());
    }
  }
}

TEST(DisplayOrderTest, PresentationTimesRiseByOnePeriodAcrossRuns) {
  // Decoding times 0, 1, 2, ...; presentation = decoding + distance: every time once, none before its decoding.
  const std::vector<std::vector<uint16_t>> runs = {{0, 3, 1, 2, 6, 4, 5}, {2, 0, 1, 5, 3, 4}, {0, 1, 2}};
  DisplayOrder order;
  std::vector<uint32_t> shown;
  uint32_t decoded = 0;
  for (const auto& run : runs) {
    std::vector<uint8_t> distances;
    ASSERT_TRUE(order.Place(run, &distances));
    for (uint8_t d : distances) shown.push_back(decoded++ + d);
  }
  std::sort(shown.begin(), shown.end());
  for (size_t i = 0; i < shown.size(); ++i) EXPECT_EQ(1 + i, shown[i]);
}

TEST(DisplayOrderTest, TooFarAfterItsDecodingIsRefused) {
  const std::vector<std::vector<uint16_t>> refused = {
      {3, 0, 1, 2},        // three B pictures before the I picture: 4 periods
      {0, 4, 1, 2, 3},     // three B pictures before a P picture
  };
  for (const auto& run : refused) {
    DisplayOrder order;
    std::vector<uint8_t> distances = {7};
    EXPECT_FALSE(order.Place(run, &distances));
    EXPECT_EQ(std::vector<uint8_t>{7}, distances) << "left as it was";
    EXPECT_EQ(0u, order.Delay());
  }
}

}  // namespace
