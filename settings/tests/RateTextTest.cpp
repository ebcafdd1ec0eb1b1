// Rate texts in Mbit/s, taken exactly into whole bit/s with every character checked.

#include "settings/dialogs/RateText.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

struct RateCase {
  const char* text;
  std::optional<uint32_t> bits;
};

TEST(RateTextTest, TakesDecimalMegabitsExactly) {
  const RateCase kCases[] = {
      {"10", 10000000},
      {"9.5", 9500000},
      {"0.7", 700000},
      {".5", 500000},
      {"5.", 5000000},
      {"8.000001", 8000001},  // whole bit/s, not rounded to 8 Mbit/s
      {"10.000008", 10000008},
      {"0.000001", 1},
      {"12.0000000", 12000000},  // zeros below a bit/s change nothing
      {"4294.967295", 4294967295u},
      {"0", 0},
  };
  for (const RateCase& c : kCases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.bits, qv::settings::ParseRateText(c.text));
  }
}

TEST(RateTextTest, RefusesAnyCharacterThatIsNotADigitOrOnePoint) {
  const char* const kRefused[] = {
      "",          "." /* no digit */, "1.2.3",     "1..2",    "8a",     "1.23456x" /* past the sixth */,
      "12345678x", " 9.5",            "9.5 ",      "+9",      "-1",     "9,5",
      "1e6",       "10.0000001" /* a tenth of a bit/s */,     "4294.967296" /* no 32-bit rate */,
      "99999999999999999999999",
  };
  for (const char* text : kRefused) {
    SCOPED_TRACE(text);
    EXPECT_EQ(std::nullopt, qv::settings::ParseRateText(text));
  }
}

TEST(RateTextTest, SystemRateWithinItsLimitsInWholeBytes) {
  struct Case {
    const char* text;
    int maximumUnits;
    uint32_t message;
    uint32_t rate;
  };
  const Case kCases[] = {
      {"0.7", 140, 0, 700000},     {"0.699992", 140, 8095, 0},  {"14", 140, 0, 14000000},
      {"14.000008", 140, 8095, 0}, {"12", 120, 0, 12000000},    {"12.000008", 120, 8095, 0},
      {"8.000001", 140, 8099, 0},  {"8.000004", 120, 8099, 0},  {"8.000008", 120, 0, 8000008},
      {"1.23456x", 140, 8095, 0},  {"", 140, 8095, 0},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    const qv::settings::SystemRateCheck check = qv::settings::CheckSystemRateText(c.text, c.maximumUnits);
    EXPECT_EQ(c.message, check.message);
    EXPECT_EQ(c.rate, check.rate);
  }
}

}  // namespace
