/*
 * Turns the megabit text of the rate edits into whole bit/s and back. CheckSystemRateText parses
 * with ParseRateText first and then applies the range and whole-byte rules to the number.
 */
#include "settings/dialogs/RateText.h"

#include <limits>

#include "platform/sys/FormatText.h"

namespace qv::settings {

std::optional<uint32_t> ParseRateText(std::string_view text) {
  constexpr int kDecimals = 6;  // a megabit is 10^6 bit
  uint64_t bits = 0;
  bool point = false;
  bool digit = false;
  int decimals = 0;
  for (const char c : text) {
    if (c == '.') {
      if (point) return std::nullopt;
      point = true;
      continue;
    }
    if (c < '0' || c > '9') return std::nullopt;
    digit = true;
    const unsigned value = static_cast<unsigned>(c - '0');
    if (point && decimals == kDecimals) {
      // Below one bit/s: only zeros keep the value whole.
      if (value != 0) return std::nullopt;
      continue;
    }
    if (point) ++decimals;
    bits = bits * 10 + value;
    if (bits > uint64_t{std::numeric_limits<uint32_t>::max()} * 1000000) return std::nullopt;
  }
  if (!digit) return std::nullopt;
  // Decimals that were not typed count as zeros: "9.5" arrives here as 95 with one decimal, and
  // five more tenfold steps make it 9500000.
  for (; decimals < kDecimals; ++decimals) bits *= 10;
  if (bits > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(bits);
}

std::string MegabitText(uint32_t rate) { return sys::FormatText("%2.6f", rate / 1000000.0); }

SystemRateCheck CheckSystemRateText(std::string_view text, int maximumUnits) {
  constexpr uint32_t kMinimum = 700000;
  constexpr uint32_t kUnit = 100000;
  const auto rate = ParseRateText(text);
  if (!rate || *rate < kMinimum || *rate > static_cast<uint32_t>(maximumUnits) * kUnit) return {0, 8095};
  // 9500000 is 1187500 x 8 and is taken; 700001 lies within the range but leaves 1 over, so it is
  // refused.
  if (*rate % 8 != 0) return {0, 8099};
  return {*rate, 0};
}

}  // namespace qv::settings
