#include "stream/mux/SCRClock.h"

namespace qv::stream {

void SCRClock::Advance() {
  previous = udwCurrentSCR;
  fraction += fractionStep;
  if (fraction >= fractionBase) {
    fraction -= fractionBase;
    extension += 1;
  }
  extension += extensionStep;
  if (extension >= 300) {
    extension -= 300;
    udwCurrentSCR += 1;
  }
  udwCurrentSCR += udwDeltaSCR;
}

void MakePackHeader(const SCRClock& clock, uint32_t programMuxRate, uint8_t h[kPackHeaderSize]) {
  const uint32_t scr = clock.udwCurrentSCR;
  const uint32_t ext = clock.extension;
  const uint32_t mux = programMuxRate & 0x3FFFFF;
  h[0] = 0x00;
  h[1] = 0x00;
  h[2] = 0x01;
  h[3] = 0xBA;
  h[4] = static_cast<uint8_t>(0x44 | ((scr >> 30) & 3) << 3 | ((scr >> 28) & 3));
  h[5] = static_cast<uint8_t>(scr >> 20);
  h[6] = static_cast<uint8_t>(((scr >> 15) & 0x1F) << 3 | 0x04 | ((scr >> 13) & 3));
  h[7] = static_cast<uint8_t>(scr >> 5);
  h[8] = static_cast<uint8_t>((scr & 0x1F) << 3 | 0x04 | ((ext >> 7) & 3));
  h[9] = static_cast<uint8_t>((ext & 0x7F) << 1 | 0x01);
  h[10] = static_cast<uint8_t>(mux >> 14);
  h[11] = static_cast<uint8_t>(mux >> 6);
  h[12] = static_cast<uint8_t>((mux & 0x3F) << 2 | 0x03);
  h[13] = 0xF8;
}

}  // namespace qv::stream
