/*
 * Pads a rate to six places, so that five-digit and six-digit items align.
 */
#include "settings/dialogs/AudioRates.h"

#include <cstdio>

namespace qv::settings {

std::string RateItem(uint32_t bitsPerSecond) {
  char text[24];
  std::snprintf(text, sizeof(text), "%6u bps", static_cast<unsigned>(bitsPerSecond));
  return text;
}

}  // namespace qv::settings
