#include "stream/files/AC3SyncFrame.h"

namespace qv::stream {

namespace {

// Nominal bit rates (kbit/s), one for each pair of frmsizecod values.
constexpr uint32_t kKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
// 16-bit words of the shorter (even frmsizecod) syncframe at 44.1 kHz; the odd code adds one word.
constexpr uint32_t kWords44k[19] = {69,  87,  104, 121, 139, 174, 208, 243,  278,  348,
                                    417, 487, 557, 696, 835, 975, 1114, 1253, 1393};

// CRC-16 of A/52: x^16 + x^15 + x^2 + 1, most significant bit first, starting at 0. A run that carries its own
// CRC at its end leaves 0.
uint16_t Crc16(const uint8_t* p, uint32_t n) {
  uint16_t crc = 0;
  for (uint32_t i = 0; i < n; ++i) {
    crc = static_cast<uint16_t>(crc ^ (uint16_t{p[i]} << 8));
    for (int b = 0; b < 8; ++b) crc = static_cast<uint16_t>((crc & 0x8000) ? (crc << 1) ^ 0x8005 : crc << 1);
  }
  return crc;
}

}  // namespace

uint32_t AC3SyncFrameBytes(uint32_t fscod, uint32_t frmsizecod) {
  if (frmsizecod > 37) return 0;
  const uint32_t kbps = kKbps[frmsizecod / 2];
  switch (fscod) {
    case 0:
      return kbps * 4;  // 1536 samples at 48 kHz: 4 bytes a kbit/s
    case 1:
      return 2 * (kWords44k[frmsizecod / 2] + (frmsizecod & 1));
    case 2:
      return kbps * 6;
    default:
      return 0;
  }
}

bool AC3FrameCrcOk(const uint8_t* frame, uint32_t size) {
  if (size < 8) return false;
  // Five eighths of the frame's words, in bytes.
  const uint32_t words = size / 2;
  const uint32_t first = ((words >> 1) + (words >> 3)) * 2;
  return Crc16(frame + 2, first - 2) == 0 && Crc16(frame + first, size - first) == 0;
}

AC3FrameCheck CheckAC3Frame(const uint8_t* p, size_t avail, bool atEnd, uint32_t* frameBytes) {
  *frameBytes = 0;
  if (avail < 5) return atEnd ? AC3FrameCheck::kNoFrame : AC3FrameCheck::kNeedMore;
  const uint32_t size = AC3SyncFrameBytes(p[4] >> 6, p[4] & 0x3F);
  if (size == 0) return AC3FrameCheck::kNoFrame;
  *frameBytes = size;
  if (avail >= size + 2 && p[size] == 0x0B && p[size + 1] == 0x77) return AC3FrameCheck::kFrame;
  if (avail == size && atEnd) return AC3FrameCheck::kFrame;
  if (avail >= size && AC3FrameCrcOk(p, size)) return AC3FrameCheck::kFrame;
  if (avail >= size + 2 || atEnd) return AC3FrameCheck::kNoFrame;
  return AC3FrameCheck::kNeedMore;
}

}  // namespace qv::stream
