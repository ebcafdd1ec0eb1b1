// Texts with numbers in one form whatever the process's locale.

#include "platform/sys/FormatText.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>

#include "tests/support/GeneratedLocale.h"

namespace qv::sys {
namespace {

TEST(FormatTextTest, PointsUnderALocaleThatWritesCommas) {
  qv::test::GeneratedLocale german("de_DE");
  ASSERT_TRUE(german.active()) << "localedef made no de_DE.UTF-8";
  // The process's printf writes the locale's comma now: the fault this guards against.
  char plain[32];
  std::snprintf(plain, sizeof(plain), "%2.6f", 4.8);
  ASSERT_STREQ("4,800000", plain);

  struct Case {
    const char* format;
    double value;
    const char* text;
  };
  const Case cases[] = {
      {"%2.6f", 4.8, "4.800000"}, {"%6.1f MB", 1234.56, "1234.6 MB"}, {"%.1fM", 10.7, "10.7M"},
      {"%1.1fMbps", 9.5, "9.5Mbps"}, {"%4.5ffps", 29.97, "29.97000fps"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    EXPECT_EQ(c.text, FormatText(c.format, c.value));
  }
  EXPECT_EQ("7 x 100000", FormatText("%d x %u", 7, 100000u));
  // Only the call's own thread switches, and only for the call: the process keeps the user's locale.
  std::snprintf(plain, sizeof(plain), "%.1f", 0.5);
  EXPECT_STREQ("0,5", plain);
  std::string other;
  std::thread([&] { other = FormatText("%.2f", 1.25); }).join();
  EXPECT_EQ("1.25", other);
}

TEST(FormatTextTest, LongTexts) {
  const std::string longText(5000, 'x');
  EXPECT_EQ(longText + "3.5", FormatText("%s%.1f", longText.c_str(), 3.5));
}

}  // namespace
}  // namespace qv::sys
