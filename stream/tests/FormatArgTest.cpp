/*
 * Pins down how Format and FormatTo treat printf-style text: the argument's own type sets how many
 * bits are read, while the conversion letter sets signedness and base. Table cases compare whole
 * strings, pointer cases take their expected text from snprintf, and the last test covers a fixed
 * caller buffer.
 */
#include "stream/log/FormatArg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace qv::stream {
namespace {

TEST(FormatArgTest, ValuesPrintAsTheTextsIntend) {
  struct Case {
    const char* name;
    // Holds the result by value, so every Format call runs while the table is built, before the
    // loop sets its first trace name.
    std::string got;
    const char* want;
  };
  const uint32_t allOnes = 0xFFFFFFFF;
  // Above 2^32, so a cut to 32 bits would show as 705032704.
  const uint64_t big = 5'000'000'000ULL;
  const int32_t negative = -31104;
  const Case cases[] = {
      {"signed code", Format("# Error: %d : ", {negative}), "# Error: -31104 : "},
      {"u32 as %d reads signed", Format("%d", {allOnes}), "-1"},
      {"u32 as %ld reads signed", Format("%ld", {allOnes}), "-1"},
      {"u32 as %u", Format("%u", {allOnes}), "4294967295"},
      {"negative as %08lX keeps 32 bits", Format("%08lX", {int32_t{-1}}), "FFFFFFFF"},
      {"64-bit count whole with %d", Format("%d", {big}), "5000000000"},
      {"64-bit count whole with %ld", Format("%ld", {big}), "5000000000"},
      {"hex padding", Format("h=0x%08X", {uint32_t{0x1A}}), "h=0x0000001A"},
      {"lower hex", Format("%x", {uint16_t{0xBEEF}}), "beef"},
      {"string", Format("Cannot open file \"%s\" (code=%ld)\n", {"a.m2v", 2}),
       "Cannot open file \"a.m2v\" (code=2)\n"},
      {"null string", Format("[%s]", {static_cast<const char*>(nullptr)}), "[(null)]"},
      {"width and left", Format("[%-4d][%4d]", {7, 7}), "[7   ][   7]"},
      {"two-digit time", Format("%02d:%02d:%02d:%02d", {uint8_t{1}, uint8_t{2}, uint8_t{3}, uint8_t{4}}),
       "01:02:03:04"},
      {"char and percent", Format("%c%%", {'A'}), "A%"},
      {"missing argument prints nothing", Format("a%db", {}), "ab"},
      {"precision on string", Format("%.3s", {"abcdef"}), "abc"},
      {"int64 minimum", Format("%d", {std::numeric_limits<int64_t>::min()}), "-9223372036854775808"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.want, c.got);
  }
}

TEST(FormatArgTest, PointerPrintsItsAddress) {
  int x = 0;
  char want[64];
  std::snprintf(want, sizeof want, "%016llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&x)));
  EXPECT_EQ(want, Format("%p", {static_cast<const void*>(&x)}));
  // The 8 is a minimum width, so a longer address keeps all its digits.
  std::snprintf(want, sizeof want, "%08llX", static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(&x)));
  EXPECT_EQ(want, Format("%08lX", {static_cast<const void*>(&x)})) << "the whole address, not its low word";
}

TEST(FormatArgTest, FormatToCutsAndTerminates) {
  char buf[8];
  // Eight bytes hold seven characters and the terminator; the result counts characters stored, not
  // the ten requested.
  EXPECT_EQ(7u, FormatTo(buf, sizeof buf, "%s", {"0123456789"}));
  EXPECT_STREQ("0123456", buf);
  // Starts non-zero so that the check proves the terminator is written even when no character
  // fits.
  char one[1] = {'x'};
  EXPECT_EQ(0u, FormatTo(one, 1, "abc", {}));
  EXPECT_EQ('\0', one[0]);
  // The buffer still holds "0123456", so "-12" matches only if a new terminator lands at index 3.
  EXPECT_EQ(3u, FormatTo(buf, sizeof buf, "%d", {-12}));
  EXPECT_STREQ("-12", buf);
}

}  // namespace
}  // namespace qv::stream
