#include "plugins/UiProfile.h"

namespace qv::plugins {

uint32_t CalcCheckSum(const void* data, size_t length) {
  const auto* bytes = static_cast<const uint8_t*>(data);
  uint32_t sum = 0;
  size_t at = 0;
  for (; at + 4 <= length; at += 4) {
    sum += static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  }
  // The trailing bytes weigh as the first bytes of a big-endian word.
  for (int i = 0; at < length; ++at, ++i) sum += static_cast<uint32_t>(bytes[at]) << (24 - 8 * i);
  return sum;
}

uint32_t ProfileCheckSum(const UiProfile& profile) {
  // The checksum word is the last one: summing the words before it counts it as 0.
  return CalcCheckSum(&profile, offsetof(UiProfile, checksum));
}

}  // namespace qv::plugins
