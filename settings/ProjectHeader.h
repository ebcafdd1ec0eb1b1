#pragma once
// The head of the encoder controller's project files, as the settings library checks it (qvUiReadVelFile).
//
// A project file begins with the 24-byte magic, three version digits and the record size (u32 at 28); a checksum
// word follows the records: the u16 at offset 32 plus the sum of the signed bytes from offset 40 up to the word,
// modulo 2^32. The library accepts versions 310, 350, 355 and 400; the controller converts the older ones itself.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace qv::settings {

constexpr size_t kProjectImageSize = 3048;
/// Ends in two blanks; not terminated in the file.
constexpr std::string_view kProjectMagic = "KR540/760 Project-File  ";

/// A version the library accepts.
struct ProjectVersion {
  std::string_view digits;  // the three characters after the magic
  uint32_t recordSize;      // the u32 at offset 28
  uint32_t fileSize;        // the whole file
  uint32_t checksumAt;      // offset of the checksum word; the sum covers bytes 40 up to it
};

/// The accepted version of the three digits at offset 24, or NULL.
[[nodiscard]] const ProjectVersion* FindProjectVersion(std::string_view digits);

/// The checksum of `image` with its word at `checksumAt`: the u16 at offset 32 plus the signed bytes 40 to
/// checksumAt - 1, modulo 2^32. `image` holds at least checksumAt bytes.
[[nodiscard]] uint32_t ProjectChecksum(std::span<const uint8_t> image, uint32_t checksumAt);

/// qvUiReadVelFile. Reads up to kProjectImageSize bytes of the file into `image` (cleared first; a shorter file
/// leaves the rest zero) and checks it: kQvUiCannotOpen when the file cannot be opened (image untouched);
/// kQvUiNotProject for a wrong magic, versions 100, 200 and 300, a record size not the version's, a file shorter
/// than the version's, or a checksum that does not match; kQvUiUnknownVersion when the magic matches and the
/// version is none of these; kQvUiOk otherwise.
[[nodiscard]] uint16_t ReadProjectHeader(const char* path, uint8_t* image);

}  // namespace qv::settings
