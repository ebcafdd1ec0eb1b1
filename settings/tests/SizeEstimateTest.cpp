// The required system rate and the ten-minute sizes, against figures worked out by hand from the panel's integer
// steps (each case's working is in its comment).

#include "settings/dialogs/SizeEstimate.h"

#include <gtest/gtest.h>

namespace {

using namespace qv::settings;

TEST(SizeEstimateTest, RequiredSystemRate) {
  struct Case {
    uint32_t audioKbps;
    uint32_t videoUnits;
    uint32_t rate;
  };
  const Case kCases[] = {
      {220, 80, 9100000},    // 8220 x 0.011 = 90.42 -> 91 tenths
      {320, 80, 9200000},    // 8320 x 0.011 = 91.52 -> 92
      {56, 5, 700000},       // 556 x 0.011 = 6.116, raised to 7
      {56, 50, 5600000},     // 5056 x 0.011 = 55.616 -> 56
      {660, 120, 14000000},  // 12660 x 0.011 = 139.26 -> 140
      {640, 120, 14000000},  // 12640 x 0.011 = 139.04 -> 140
      {32, 100, 11100000},   // 10032 x 0.011 = 110.352 -> 111
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << c.audioKbps << " kbit/s, " << c.videoUnits << " units");
    EXPECT_EQ(c.rate, RequiredSystemRate(c.audioKbps, c.videoUnits));
  }
  const uint32_t kAllowance[] = {56, 64, 80, 96, 132, 132, 166, 220, 330, 330, 330, 660, 660};
  for (uint16_t index = 0; index < 13; ++index) EXPECT_EQ(kAllowance[index], MpegAudioAllowanceKbps(index));
}

TEST(SizeEstimateTest, ElementaryStreams) {
  EXPECT_DOUBLE_EQ(600.0, VideoEsMegabytes(80));  // 80 x 7500 / 100 = 6000 tenths
  EXPECT_DOUBLE_EQ(37.5, VideoEsMegabytes(5));
  EXPECT_DOUBLE_EQ(115.2, PcmEsMegabytes());
  EXPECT_NEAR(14.2, Ac3EsMegabytes(10), 1e-9);  // 384 words x 37200 / 1000 / 100 = 142
  EXPECT_NEAR(47.6, Ac3EsMegabytes(18), 1e-9);  // 1280 x 37200 / 1000 / 100 = 476
  EXPECT_NEAR(2.3, Ac3EsMegabytes(0), 1e-9);    // 64 x 37200 / 1000 / 100 = 23
  EXPECT_NEAR(14400000 / 1048576.0, MpegEsMegabytes(7), 1e-9);  // 192000 / 8 x 600 bytes
  EXPECT_NEAR(4200000 / 1048576.0, MpegEsMegabytes(0), 1e-9);   // 56000 / 8 x 600
}

TEST(SizeEstimateTest, Vob) {
  // v = 8000000, w = v + 184000000 / 2025 = 8090864; g = 49102848 / 1500 = 32735 (preference 0), 30689 (1).
  // PCM: (32735 + 1565038 + 8090864) / 1000 = 9688; x 75 / 100 = 7266.
  EXPECT_NEAR(726.6, VobPcmMegabytes(80, 0), 1e-9);
  EXPECT_NEAR(726.6, VobPcmMegabytes(80, 2), 1e-9);
  // (30689 + 1565038 + 8090864) / 1000 = 9686; x 75 / 100 = 7264.
  EXPECT_NEAR(726.4, VobPcmMegabytes(80, 1), 1e-9);
  // 192000 x 32 / 2016 = 3047; (3047 + 192000 + 32735 + 8090864) / 1000 = 8318; x 75 / 100 = 6238.
  EXPECT_NEAR(623.8, VobAc3Megabytes(80, 0, 10), 1e-9);
  // f = 576, p = 3 x 576 = 1728; 320 x 192000 / 1728 = 35555; (35555 + 192000 + 32735 + 8090864) / 1000 = 8351;
  // x 75 / 100 = 6263.
  EXPECT_NEAR(626.3, VobMpegMegabytes(80, 0, 7), 1e-9);
  // v = 500000, w = 500000 + 11500000 / 2025 = 505679; g = 30689; 56000: f = 168, p = 12 x 168 = 2016,
  // 32 x 56000 / 2016 = 888; (888 + 56000 + 30689 + 505679) / 1000 = 593; x 75 / 100 = 444.
  EXPECT_NEAR(44.4, VobMpegMegabytes(5, 4, 0), 1e-9);
}

TEST(SizeEstimateTest, ProgramStream) {
  // 10000000 / 8 x 600 / 1000 = 750000.
  EXPECT_NEAR(750000 * 0.0009541985, PsMegabytes(10000000), 1e-9);
  // (192000 + 8000000) / 8 x 600 / 1000 = 614400.
  EXPECT_NEAR(614400 * 0.0009541985, PsFollowingMegabytes(80, 192000), 1e-9);
  // (320000 + 8000000) / 8 x 600 / 1000 = 624000.
  EXPECT_NEAR(624000 * 0.0009541985, PsFollowingMegabytes(80, 320000), 1e-9);
}

}  // namespace
