// The PES time-stamp field: golden bytes for each prefix, the marker bits, and the wrap at 2^33.
#include "stream/es/TimeStamp.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

using qv::stream::kDTSPrefix;
using qv::stream::kPTSBeforeDTSPrefix;
using qv::stream::kPTSOnlyPrefix;
using qv::stream::PutTimeStamp;
using Field = std::array<uint8_t, 5>;

struct TimeStampCase {
  const char* name;
  uint8_t prefix;
  uint64_t value;
  Field bytes;
};

const TimeStampCase kTimeStampCases[] = {
    {"PTS alone, zero", kPTSOnlyPrefix, 0,
     {0x21,    // '0010', bits 32-30 000, marker
      0x00,    // bits 29-22
      0x01,    // bits 21-15, marker
      0x00,    // bits 14-7
      0x01}},  // bits 6-0, marker
    {"PTS alone, the packers' first PTS 17162", kPTSOnlyPrefix, 17162,
     {0x21,    // '0010', bits 32-30 000, marker
      0x00,    // bits 29-22
      0x01,    // bits 21-15, marker
      0x86,    // bits 14-7: 0x430A >> 7
      0x15}},  // bits 6-0: 0x0A, marker
    {"PTS alone, bit 32 only", kPTSOnlyPrefix, uint64_t{1} << 32,
     {0x29,    // '0010', bits 32-30 100, marker
      0x00,    // bits 29-22
      0x01,    // bits 21-15, marker
      0x00,    // bits 14-7
      0x01}},  // bits 6-0, marker
    {"PTS alone, largest 32-bit value", kPTSOnlyPrefix, 0xFFFFFFFF,
     {0x27,    // '0010', bits 32-30 011, marker
      0xFF,    // bits 29-22
      0xFF,    // bits 21-15, marker
      0xFF,    // bits 14-7
      0xFF}},  // bits 6-0, marker
    {"PTS before a DTS, largest 33-bit value", kPTSBeforeDTSPrefix, 0x1FFFFFFFF,
     {0x3F,    // '0011', bits 32-30 111, marker
      0xFF,    // bits 29-22
      0xFF,    // bits 21-15, marker
      0xFF,    // bits 14-7
      0xFF}},  // bits 6-0, marker
    {"PTS before a DTS, every field different", kPTSBeforeDTSPrefix, 0x123456789,
     {0x39,    // '0011', bits 32-30 100, marker
      0x8D,    // bits 29-22
      0x15,    // bits 21-15 (0x468A & 0x7F = 0x0A), marker
      0xCF,    // bits 14-7 (0x6789 >> 7)
      0x13}},  // bits 6-0 (0x09), marker
    {"DTS, one NTSC frame before that PTS", kDTSPrefix, 0x123456789 - 3003,
     {0x19,    // '0001', bits 32-30 100, marker
      0x8D,    // bits 29-22
      0x15,    // bits 21-15, marker
      0xB7,    // bits 14-7 (0x5BCE >> 7)
      0x9D}},  // bits 6-0 (0x4E), marker
    {"DTS, 2^33 wraps to zero", kDTSPrefix, uint64_t{1} << 33,
     {0x11,    // '0001', bits 32-30 000, marker
      0x00,    // bits 29-22
      0x01,    // bits 21-15, marker
      0x00,    // bits 14-7
      0x01}},  // bits 6-0, marker
    {"PTS alone, a clock past 2^33 keeps its low 33 bits", kPTSOnlyPrefix, (uint64_t{1} << 33) + 17162,
     {0x21,    // '0010', bits 32-30 000, marker
      0x00,    // bits 29-22
      0x01,    // bits 21-15, marker
      0x86,    // bits 14-7
      0x15}},  // bits 6-0, marker
};

TEST(PutTimeStamp, GoldenBytes) {
  for (const auto& c : kTimeStampCases) {
    SCOPED_TRACE(c.name);
    Field out{};
    PutTimeStamp(out.data(), c.prefix, c.value);
    EXPECT_EQ(c.bytes, out);
  }
}

/// The value a reader takes from the field.
uint64_t Read(const Field& f) {
  const uint64_t b[5] = {f[0], f[1], f[2], f[3], f[4]};
  return ((b[0] >> 1 & 0x07) << 30) | (b[1] << 22) | (b[2] >> 1 << 15) | (b[3] << 7) | (b[4] >> 1);
}

TEST(PutTimeStamp, EachBitLandsInItsPlace) {
  // One bit at a time finds a field shifted or cut; bits 33 and 34 are beyond the clock and vanish.
  for (uint32_t bit = 0; bit < 35; ++bit) {
    SCOPED_TRACE("bit " + std::to_string(bit));
    const uint64_t value = uint64_t{1} << bit;
    Field out{};
    PutTimeStamp(out.data(), kPTSOnlyPrefix, value);
    EXPECT_EQ(value & 0x1FFFFFFFF, Read(out));
    EXPECT_EQ(kPTSOnlyPrefix, out[0] >> 4);
    EXPECT_EQ(1, out[0] & 1);  // the three marker bits
    EXPECT_EQ(1, out[2] & 1);
    EXPECT_EQ(1, out[4] & 1);
  }
}

}  // namespace
