#include "platform/board/FpgaConfiguration.h"

#include <algorithm>
#include <cstdio>

#include "platform/board/Crc32.h"

namespace qv::board {

namespace {

uint32_t ReadLe32(std::span<const uint8_t> bytes, size_t offset) {
  return uint32_t{bytes[offset]} | uint32_t{bytes[offset + 1]} << 8 | uint32_t{bytes[offset + 2]} << 16 |
         uint32_t{bytes[offset + 3]} << 24;
}

void AppendLe32(std::vector<uint8_t>& out, uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<uint8_t>(value >> shift));
}

bool IsNameCharacter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
         c == '-';
}

}  // namespace

uint32_t FpgaConfiguration::Checksum(std::span<const uint8_t> bytes) { return Crc32::Of(bytes); }

bool FpgaConfiguration::IsDesignName(std::string_view name) {
  return !name.empty() && name.size() < kNameSize && std::ranges::all_of(name, IsNameCharacter);
}

std::optional<std::vector<uint8_t>> FpgaConfiguration::Build(std::string_view designName,
                                                             std::span<const uint8_t> payload) {
  if (!IsDesignName(designName) || payload.size() > kMaxPayloadSize) return std::nullopt;
  std::vector<uint8_t> out;
  out.reserve(kHeaderSize + payload.size() + kChecksumSize);
  out.insert(out.end(), kMagic.begin(), kMagic.end());
  out.insert(out.end(), designName.begin(), designName.end());
  out.resize(kLengthOffset, 0);
  AppendLe32(out, static_cast<uint32_t>(payload.size()));
  out.insert(out.end(), payload.begin(), payload.end());
  AppendLe32(out, Checksum(out));
  return out;
}

ConfigurationCheck FpgaConfiguration::Check(std::span<const uint8_t> bytes, std::string* identity) {
  if (bytes.size() < kHeaderSize) return ConfigurationCheck::kBadLength;
  if (!std::equal(kMagic.begin(), kMagic.end(), bytes.begin())) return ConfigurationCheck::kBadHeader;

  // The name runs to the first NUL; everything after it in the field must be NUL as well, so that one name has
  // one header.
  const auto field = bytes.subspan(kNameOffset, kNameSize);
  const auto end = std::ranges::find(field, uint8_t{0});
  const std::string name(field.begin(), end);
  if (!IsDesignName(name) || !std::all_of(end, field.end(), [](uint8_t b) { return b == 0; })) {
    return ConfigurationCheck::kBadHeader;
  }

  const size_t payloadSize = ReadLe32(bytes, kLengthOffset);
  if (payloadSize > kMaxPayloadSize) return ConfigurationCheck::kBadHeader;
  if (bytes.size() != kHeaderSize + payloadSize + kChecksumSize) return ConfigurationCheck::kBadLength;

  const size_t checked = kHeaderSize + payloadSize;
  const uint32_t checksum = Checksum(bytes.first(checked));
  if (checksum != ReadLe32(bytes, checked)) return ConfigurationCheck::kBadChecksum;

  if (identity) {
    char hex[9];
    std::snprintf(hex, sizeof hex, "%08X", static_cast<unsigned>(checksum));
    *identity = name + ":" + hex;
  }
  return ConfigurationCheck::kGood;
}

}  // namespace qv::board
