#include "settings/dialogs/RateText.h"

#include <limits>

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
  for (; decimals < kDecimals; ++decimals) bits *= 10;
  if (bits > std::numeric_limits<uint32_t>::max()) return std::nullopt;
  return static_cast<uint32_t>(bits);
}

}  // namespace qv::settings
