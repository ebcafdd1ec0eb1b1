// The configuration format: its layout byte by byte, the CRC, the names a design may have, and what the check
// makes of damaged streams.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "platform/board/FpgaConfiguration.h"

namespace qv::board {
// gtest prints a check's outcome by name.
void PrintTo(ConfigurationCheck check, std::ostream* os) {
  switch (check) {
    case ConfigurationCheck::kGood: *os << "good"; return;
    case ConfigurationCheck::kBadHeader: *os << "bad header"; return;
    case ConfigurationCheck::kBadLength: *os << "bad length"; return;
    case ConfigurationCheck::kBadChecksum: *os << "bad checksum"; return;
  }
  *os << "check " << static_cast<int>(check);
}
}  // namespace qv::board

namespace {

using qv::board::ConfigurationCheck;
using qv::board::FpgaConfiguration;

std::vector<uint8_t> Built(std::string_view name, const std::vector<uint8_t>& payload) {
  auto bytes = FpgaConfiguration::Build(name, payload);
  EXPECT_TRUE(bytes.has_value()) << name;
  return bytes.value_or(std::vector<uint8_t>{});
}

void PutLe32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

TEST(FpgaConfigurationTest, ChecksumIsTheCrc32OfEthernet) {
  const std::string check = "123456789";  // the catalogue's check input
  EXPECT_EQ(0xCBF43926u, FpgaConfiguration::Checksum({reinterpret_cast<const uint8_t*>(check.data()), check.size()}));
  EXPECT_EQ(0u, FpgaConfiguration::Checksum({}));
}

TEST(FpgaConfigurationTest, BuildLaysOutHeaderPayloadAndChecksum) {
  const std::vector<uint8_t> expected = {
      'Q', 'V', 'F', 'C',                              // magic
      'a', 'b', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,    // design name "ab", NUL padded ...
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // ... to 32 bytes
      0, 0,                                            //
      0x02, 0x00, 0x00, 0x00,                          // payload length 2, little-endian
      0x01, 0x02,                                      // payload
      0xEE, 0xDB, 0x29, 0xB1,                          // CRC-32 0xB129DBEE of the 42 bytes before, little-endian
  };
  EXPECT_EQ(expected, Built("ab", {0x01, 0x02}));

  std::string identity;
  EXPECT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(expected, &identity));
  EXPECT_EQ("ab:B129DBEE", identity);
}

TEST(FpgaConfigurationTest, BuildTakesDesignNamesThatFitTheFieldAndPayloadsThatFitTheDevice) {
  struct NameCase {
    std::string name;
    bool accepted;
  };
  const NameCase cases[] = {
      {"encoder-a_1.0", true},
      {std::string(31, 'x'), true},
      {std::string(32, 'x'), false},  // no room left for the NUL
      {"", false},
      {"two words", false},
      {"with:colon", false},  // the identity's separator
      {"path/name", false},
      {std::string("nul\0inside", 10), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.accepted, FpgaConfiguration::IsDesignName(c.name));
    EXPECT_EQ(c.accepted, FpgaConfiguration::Build(c.name, std::vector<uint8_t>{1}).has_value());
  }

  const std::vector<uint8_t> largest(FpgaConfiguration::kMaxPayloadSize, 0x5A);
  const auto built = FpgaConfiguration::Build("big", largest);
  ASSERT_TRUE(built.has_value());
  EXPECT_EQ(FpgaConfiguration::kMaxSize, built->size());
  EXPECT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(*built));

  const std::vector<uint8_t> tooLarge(FpgaConfiguration::kMaxPayloadSize + 1, 0x5A);
  EXPECT_FALSE(FpgaConfiguration::Build("big", tooLarge).has_value());
}

TEST(FpgaConfigurationTest, CheckTellsHeaderLengthAndChecksumFaultsApart) {
  const std::vector<uint8_t> good = Built("encoder-a", {0x10, 0x20, 0x30, 0x40, 0x50});
  const size_t payload = FpgaConfiguration::kHeaderSize;
  const size_t trailer = good.size() - FpgaConfiguration::kChecksumSize;

  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&, size_t payload, size_t trailer);
    ConfigurationCheck expected;
  };
  const Case cases[] = {
      {"untouched", [](auto&, size_t, size_t) {}, ConfigurationCheck::kGood},
      {"payload bit flipped", [](auto& b, size_t p, size_t) { b[p + 2] ^= 0x04; }, ConfigurationCheck::kBadChecksum},
      {"checksum bit flipped", [](auto& b, size_t, size_t t) { b[t + 3] ^= 0x80; }, ConfigurationCheck::kBadChecksum},
      {"name changed", [](auto& b, size_t, size_t) { b[FpgaConfiguration::kNameOffset] = 'E'; },
       ConfigurationCheck::kBadChecksum},
      {"last byte missing", [](auto& b, size_t, size_t) { b.pop_back(); }, ConfigurationCheck::kBadLength},
      {"one byte too many", [](auto& b, size_t, size_t) { b.push_back(0); }, ConfigurationCheck::kBadLength},
      {"ends inside the header", [](auto& b, size_t, size_t) { b.resize(FpgaConfiguration::kHeaderSize - 1); },
       ConfigurationCheck::kBadLength},
      {"empty", [](auto& b, size_t, size_t) { b.clear(); }, ConfigurationCheck::kBadLength},
      {"length field one more",
       [](auto& b, size_t, size_t) { PutLe32(b, FpgaConfiguration::kLengthOffset, 6); },
       ConfigurationCheck::kBadLength},
      {"length field beyond the device",
       [](auto& b, size_t, size_t) {
         PutLe32(b, FpgaConfiguration::kLengthOffset, FpgaConfiguration::kMaxPayloadSize + 1);
       },
       ConfigurationCheck::kBadHeader},
      {"magic", [](auto& b, size_t, size_t) { b[0] = 'X'; }, ConfigurationCheck::kBadHeader},
      {"name field not NUL after the name",
       [](auto& b, size_t, size_t) { b[FpgaConfiguration::kNameOffset + 20] = 'z'; },
       ConfigurationCheck::kBadHeader},
      {"name empty", [](auto& b, size_t, size_t) { b[FpgaConfiguration::kNameOffset] = 0; },
       ConfigurationCheck::kBadHeader},
      {"name with a space", [](auto& b, size_t, size_t) { b[FpgaConfiguration::kNameOffset + 3] = ' '; },
       ConfigurationCheck::kBadHeader},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = good;
    c.damage(bytes, payload, trailer);
    std::string identity = "unchanged";
    const ConfigurationCheck check = FpgaConfiguration::Check(bytes, &identity);
    EXPECT_EQ(c.expected, check);
    if (check != ConfigurationCheck::kGood) {
      EXPECT_EQ("unchanged", identity);
    }
  }
}

TEST(FpgaConfigurationTest, IdentityNamesTheDesignAndItsChecksum) {
  const std::vector<uint8_t> first = Built("encoder-a", {1, 2, 3});
  const std::vector<uint8_t> second = Built("encoder-a", {1, 2, 4});
  std::string firstIdentity, secondIdentity;
  ASSERT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(first, &firstIdentity));
  ASSERT_EQ(ConfigurationCheck::kGood, FpgaConfiguration::Check(second, &secondIdentity));

  const std::span<const uint8_t> covered(first.data(), first.size() - FpgaConfiguration::kChecksumSize);
  char hex[9];
  std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(FpgaConfiguration::Checksum(covered)));
  EXPECT_EQ(std::string("encoder-a:") + hex, firstIdentity);
  EXPECT_NE(firstIdentity, secondIdentity) << "same name, other payload";
}

}  // namespace
