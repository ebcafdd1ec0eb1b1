#pragma once
// Bit rates typed in megabits per second ("9.5", "10", "0.700000"), as the settings dialogs' rate edits take them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::settings {

/// The rate of `text` in whole bit/s. The text is digits with at most one point, and every character of it is
/// checked: a sign, a blank, a second point or a letter anywhere refuses it, as does a text without a digit. The
/// value is taken exactly, in decimal: digits beyond the sixth after the point must be zeros, since they would be
/// a fraction of a bit/s. None for a refused text, or for a value of more than 4294 Mbit/s (no 32-bit rate).
[[nodiscard]] std::optional<uint32_t> ParseRateText(std::string_view text);

/// A rate as the rate edits show it: megabits per second with six decimals and a point ("4.800000") in every
/// locale, so that ParseRateText takes back what the edit shows.
[[nodiscard]] std::string MegabitText(uint32_t rate);

/// A system bit-rate text checked as the System Bit-Rate edits check it: its rate (ParseRateText) must lie within
/// 0.7 Mbit/s and `maximumUnits` steps of 100000 bit/s, else message 8095; and be whole bytes per second (a
/// multiple of 8 bit/s), else message 8099.
struct SystemRateCheck {
  uint32_t rate = 0;     // bit/s, when taken
  uint32_t message = 0;  // 0: taken
};
[[nodiscard]] SystemRateCheck CheckSystemRateText(std::string_view text, int maximumUnits);

}  // namespace qv::settings
