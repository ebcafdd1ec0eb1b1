// The one CRC_32 of MPEG-2 sections: known answers, the zero remainder over a section with its CRC, and the
// table-driven form against the bit-by-bit division it replaces.
#include "stream/mux/Crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using qv::stream::Crc32;

Bytes Hex(const std::string& text) {
  Bytes out;
  for (size_t i = 0; i + 1 < text.size();) {
    if (text[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return out;
}

/// The division one bit at a time, most significant bit first: the definition the table must reproduce.
uint32_t BitwiseCrc32(const Bytes& data) {
  uint32_t reg = 0xFFFFFFFF;
  for (uint8_t byte : data) {
    for (int bit = 7; bit >= 0; --bit) {
      const uint32_t in = (byte >> bit) & 1;
      const uint32_t top = reg >> 31;
      reg <<= 1;
      if (top ^ in) reg ^= 0x04C11DB7;
    }
  }
  return reg;
}

TEST(Crc32, KnownAnswers) {
  const struct {
    const char* name;
    Bytes data;
    uint32_t crc;
  } cases[] = {
      {"CRC-32/MPEG-2 check value", Bytes{'1', '2', '3', '4', '5', '6', '7', '8', '9'}, 0x0376E6E7},
      {"PAT of program 1 on PID 0x1000, stream id 1", Hex("00B00D0001C100000001F000"), 0x2AB104B2},
      {"PAT of stream id 100, PMT PID 0x20", Hex("00B00D0064C100000001E020"), 0x72B46D77},
      {"nothing: the preset, no final inversion", Bytes{}, 0xFFFFFFFF},
      {"one zero byte", Bytes{0x00}, 0x4E08BFB4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.crc, Crc32(c.data));
    EXPECT_EQ(c.crc, BitwiseCrc32(c.data));  // the reference agrees, so the cases below can lean on it
  }
}

TEST(Crc32, ASectionFollowedByItsCRCLeavesNoRemainder) {
  EXPECT_EQ(0u, Crc32(Hex("00B00D0064C100000001E020 72B46D77")));
  EXPECT_EQ(0u, Crc32(Hex("00B00D0001C100000001F000 2AB104B2")));
}

TEST(Crc32, TheTableGivesTheBitwiseResultForAnyBytes) {
  std::mt19937 rng(7);
  for (size_t size = 0; size < 600; size += 1 + size / 8) {
    Bytes data(size);
    for (uint8_t& b : data) b = static_cast<uint8_t>(rng());
    SCOPED_TRACE(std::to_string(size) + " bytes");
    EXPECT_EQ(BitwiseCrc32(data), Crc32(data));
  }
  for (uint32_t value = 0; value < 256; ++value) {  // every table entry, alone and behind a prefix
    SCOPED_TRACE("byte " + std::to_string(value));
    EXPECT_EQ(BitwiseCrc32({static_cast<uint8_t>(value)}), Crc32(Bytes{static_cast<uint8_t>(value)}));
    EXPECT_EQ(BitwiseCrc32({0x47, static_cast<uint8_t>(value)}), Crc32(Bytes{0x47, static_cast<uint8_t>(value)}));
  }
}

}  // namespace
