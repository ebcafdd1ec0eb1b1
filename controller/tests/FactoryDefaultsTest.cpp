/*
 * Checks the factory values that the two reset functions write into the main settings record and
 * the user settings record. Both records start out as 0xA5 in the first two tests, so a field that
 * a reset skips cannot pass for zero. The user settings are read by byte offset, once as a whole
 * image for one board and then, through U32 and U16, for the few values that vary with the board.
 */
#include "controller/FactoryDefaults.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qv::controller {
namespace {

// The copy goes through memcpy because the offset need not suit the alignment of a uint32_t; it
// must leave four bytes before the end of the record.
uint32_t U32(const SqvUiParam& p, size_t offset) {
  uint32_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&p) + offset, sizeof v);
  return v;
}
uint16_t U16(const SqvUiParam& p, size_t offset) {
  uint16_t v;
  std::memcpy(&v, reinterpret_cast<const uint8_t*>(&p) + offset, sizeof v);
  return v;
}

TEST(FactoryDefaultsTest, MainSettings) {
  SqvCtrlParam p;
  std::memset(&p, 0xA5, sizeof p);
  ResetCtrlParam(&p);
  EXPECT_EQ(0, p.uwFrameType);
  EXPECT_EQ('\0', p.szInputFile[0]);
  EXPECT_EQ(1, p.uwOutputFormat);
  EXPECT_EQ('\0', p.szVideoFile[0]);
  EXPECT_EQ('\0', p.szAudioFile[0]);
  EXPECT_EQ(0, p.uwStartMode);
  EXPECT_EQ(1, p.tcStart.bHour);
  EXPECT_EQ(0, p.tcStart.bFrame);
  EXPECT_EQ(1, p.tcStop.bHour);
  EXPECT_EQ(0, p.uwStopMode);
  EXPECT_EQ(1, p.uwPreference);
  EXPECT_EQ(0, p.uwResolution);
  EXPECT_EQ(0, p.uwRateMode);
  EXPECT_EQ(40u, p.udwBitRate);
  EXPECT_EQ(0, p.uwAudioFormat);
  EXPECT_EQ(0, p.uwReserved);
}

// Every value of the factory table on one board; the whole record is compared, so a byte set by mistake shows.
TEST(FactoryDefaultsTest, UserSettingsByteForByte) {
  SqvUiParam p;
  std::memset(&p, 0xA5, sizeof p);
  ResetUiParam(&p, DefaultsBoard{1, 0, 0, true});
  // The image starts as zeros, so an offset not set below is expected to be zero, padding
  // included.
  uint8_t want[sizeof(SqvUiParam)] = {};
  auto put16 = [&](size_t off, uint16_t v) { std::memcpy(want + off, &v, 2); };
  auto put32 = [&](size_t off, uint32_t v) { std::memcpy(want + off, &v, 4); };
  std::memcpy(want + 260, ".vbs", 4);
  put16(268, 0);
  put32(276, 1);
  put16(280, 1);
  put32(308, 0xFFFFFFFF);
  put32(312, 0xFFFFFFFF);
  put32(324, 12000000);
  put32(328, 0xFFFFFFFF);
  put32(332, 0xFFFFFFFF);
  put32(336, 224);
  put32(340, 192);
  put16(352, 2048);
  put32(356, 1);
  put32(520, 1);
  put32(532, 1);
  put32(540, 4000000);
  put32(544, 133);
  put32(548, 134);
  put32(552, 135);
  put32(560, 64);
  put32(580, 90000);
  put16(612, 1);
  put32(616, 4000000);
  want[628] = 1;  // 01:00:00:00
  put16(636, 1);
  put32(676, 0x8002CCCC);
  put32(684, 0x8002CCCC);
  put32(1892, 1);
  put16(1908, 1);
  put16(1914, 10);
  put16(1916, 1);
  // 1936 is left out of the run since it stays 0 on this board; types 3, 4, 8 and 9 get 2 there,
  // as the table of the next test shows.
  for (size_t off : {1920, 1924, 1928, 1932, 1940, 1944}) put32(off, 1);
  put16(1952, 25);
  put16(1954, 2);
  put16(1960, 25);
  put16(1962, 2);
  put16(1964, 26);
  put16(1966, 26);
  put16(2040, 2);
  put16(2044, 8);
  put32(2048, 1);
  put32(2056, 1);
  put32(2060, 1);
  put16(2164, 174);
  EXPECT_EQ(0, std::memcmp(want, &p, sizeof p));
}

TEST(FactoryDefaultsTest, BoardDependentValues) {
  // The expected columns follow the board fields. For {8, 1, 0x3, false} bit 2 of 0x3 is clear, so
  // the gain stays 174, while type 8 gives 2 and 3; {7, 3, 0x7, false} has the bit set and gets
  // 171.
  struct Case {
    DefaultsBoard board;
    uint16_t setupLevel;
    uint32_t at284;
    uint16_t deemphasis, emphasis, gain;
  };
  const Case cases[] = {
      {{1, 0, 0x0, false}, 1, 0, 0, 0, 174},  // no audio interface, VT not "B": level 1
      {{1, 0, 0x0, true}, 0, 0, 0, 0, 174},
      {{1, 1, 0x2, false}, 0, 0, 0, 0, 174},  // audio interface: level 0
      {{2, 3, 0x6, false}, 0, 1, 0, 0, 171},  // interface value 3 on CA: 1; function bit 2: gain 171
      {{3, 3, 0x6, false}, 0, 1, 2, 3, 171},
      {{4, 3, 0x6, false}, 0, 0, 2, 3, 171},
      {{7, 3, 0x7, false}, 0, 1, 0, 0, 171},
      {{8, 1, 0x3, false}, 0, 0, 2, 3, 174},  // interface value 1: 0
      {{9, 0, 0x1, true}, 0, 0, 2, 3, 174},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.board.typeCode << " aif " << c.board.aif);
    SqvUiParam p;
    ResetUiParam(&p, c.board);
    EXPECT_EQ(c.setupLevel, U16(p, 268));
    EXPECT_EQ(c.at284, U32(p, 284));
    EXPECT_EQ(c.deemphasis, U16(p, 1936));
    EXPECT_EQ(c.emphasis, U16(p, 2064));
    EXPECT_EQ(c.gain, U16(p, 2164));
  }
}

}  // namespace
}  // namespace qv::controller
