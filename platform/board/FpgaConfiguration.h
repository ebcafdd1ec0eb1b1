#pragma once
// The FPGA's configuration as it travels into the device: the byte stream a configuration program shifts in.
//
//   offset  size  field
//   0       4     magic "QVFC"
//   4       32    design name: 1 to 31 characters of A-Z a-z 0-9 . _ -, then NUL bytes to the end of the field
//   36      4     payload length n, little-endian, at most kMaxPayloadSize
//   40      n     payload (the design's bits; the model does not look inside)
//   40 + n  4     CRC-32 of bytes 0 to 40 + n - 1, little-endian
//
// CRC-32 is Crc32's, the reflected one of IEEE 802.3, which suits a stream that arrives least significant bit first.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qv::board {

/// What the device makes of a configuration stream once it has all of it.
enum class ConfigurationCheck : uint8_t {
  kGood,          // header, length and checksum all hold
  kBadHeader,     // wrong magic, a malformed design name, or a payload length beyond the device's capacity
  kBadLength,     // the stream is shorter or longer than its header says (or ends inside the header)
  kBadChecksum,   // the right length, but the CRC does not match
};

/// The configuration format: building one (tests, and the tool that writes the configuration program) and
/// checking one (the FPGA, at the end of a configuration).
class FpgaConfiguration {
 public:
  static constexpr std::array<uint8_t, 4> kMagic{'Q', 'V', 'F', 'C'};
  static constexpr size_t kNameOffset = 4;
  static constexpr size_t kNameSize = 32;
  static constexpr size_t kLengthOffset = 36;
  static constexpr size_t kHeaderSize = 40;
  static constexpr size_t kChecksumSize = 4;
  /// The device's configuration memory; a header that claims more is refused.
  static constexpr size_t kMaxPayloadSize = size_t{256} * 1024;
  static constexpr size_t kMaxSize = kHeaderSize + kMaxPayloadSize + kChecksumSize;

  /// The whole configuration of `designName` with `payload`; nothing when the name is not a design name
  /// (IsDesignName) or the payload exceeds kMaxPayloadSize.
  [[nodiscard]] static std::optional<std::vector<uint8_t>> Build(std::string_view designName,
                                                                 std::span<const uint8_t> payload);

  /// Checks `bytes` as one whole configuration. When it is good and `identity` is given, *identity receives the
  /// configuration's identity: the design name, ':' and the CRC in eight upper-case hex digits
  /// ("encoder-a:1C291CA3"); it names what a device holds, stable across processes.
  [[nodiscard]] static ConfigurationCheck Check(std::span<const uint8_t> bytes, std::string* identity = nullptr);

  /// 1 to 31 characters of A-Z a-z 0-9 . _ -: they fit the field with a NUL and keep the identity unambiguous.
  [[nodiscard]] static bool IsDesignName(std::string_view name);

  /// CRC-32 of `bytes`, as the trailer carries it.
  [[nodiscard]] static uint32_t Checksum(std::span<const uint8_t> bytes);
};

}  // namespace qv::board
