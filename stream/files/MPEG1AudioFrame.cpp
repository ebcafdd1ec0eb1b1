#include "stream/files/MPEG1AudioFrame.h"

namespace qv::stream {

uint32_t MPEG1AudioFrameBytes(const uint8_t* header) {
  // Layer II bit rates (kbit/s) by bitrate_index; 0 is the free format, 15 is forbidden.
  static constexpr uint32_t kKbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
  static constexpr uint32_t kRates[4] = {44100, 48000, 32000, 0};
  const uint32_t kbps = kKbps[header[2] >> 4];
  const uint32_t rate = kRates[(header[2] >> 2) & 3];
  if (kbps == 0 || rate == 0) return 0;
  return 144000 * kbps / rate + ((header[2] >> 1) & 1);
}

}  // namespace qv::stream
