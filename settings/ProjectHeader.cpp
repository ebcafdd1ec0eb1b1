#include "settings/ProjectHeader.h"

#include <cstring>

#include "QvMpgUIRecords.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/WinPath.h"

namespace qv::settings {
namespace {

constexpr ProjectVersion kVersions[] = {
    {"400", 3002, 3048, 3040},
    {"310", 2706, 2752, 2744},
    {"350", 2778, 2824, 2816},
    {"355", 3002, 3048, 3040},
};

/// Versions that carry the magic but have no converter here.
constexpr std::string_view kOldVersions[] = {"100", "200", "300"};

constexpr size_t kVersionAt = 24;
constexpr size_t kRecordSizeAt = 28;
constexpr size_t kProductAt = 32;
constexpr size_t kChecksumFrom = 40;

uint32_t U32At(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

/// Reads up to `size` bytes; the count read, or -1 when the file cannot be opened or is no regular file (a FIFO
/// named as a project would otherwise hold the caller in open() for ever).
int64_t ReadHead(const char* path, uint8_t* buffer, uint32_t size) {
  size_t count = 0;
  if (qv::sys::ReadFileHead(qv::sys::ToNativePath(path), {buffer, size}, &count) != 0) return -1;
  return static_cast<int64_t>(count);
}

}  // namespace

const ProjectVersion* FindProjectVersion(std::string_view digits) {
  for (const ProjectVersion& version : kVersions) {
    if (version.digits == digits) return &version;
  }
  return nullptr;
}

uint32_t ProjectChecksum(std::span<const uint8_t> image, uint32_t checksumAt) {
  uint32_t sum = static_cast<uint32_t>(image[kProductAt]) | static_cast<uint32_t>(image[kProductAt + 1]) << 8;
  for (size_t i = kChecksumFrom; i < checksumAt; ++i) sum += static_cast<uint32_t>(static_cast<int8_t>(image[i]));
  return sum;
}

uint16_t ReadProjectHeader(const char* path, uint8_t* image) {
  if (!path) return kQvUiCannotOpen;
  const int64_t length = ReadHead(path, image, kProjectImageSize);
  if (length < 0) return kQvUiCannotOpen;

  if (std::memcmp(image, kProjectMagic.data(), kProjectMagic.size()) != 0) return kQvUiNotProject;
  const std::string_view digits(reinterpret_cast<const char*>(image) + kVersionAt, 3);
  for (std::string_view old : kOldVersions) {
    if (digits == old) return kQvUiNotProject;
  }
  const ProjectVersion* version = FindProjectVersion(digits);
  if (!version) return kQvUiUnknownVersion;
  if (U32At(image + kRecordSizeAt) != version->recordSize) return kQvUiNotProject;
  // A cut file would leave zeros where its records and checksum were, and zeros can sum up to a zero checksum.
  if (length < version->fileSize) return kQvUiNotProject;
  if (ProjectChecksum({image, kProjectImageSize}, version->checksumAt) != U32At(image + version->checksumAt)) {
    return kQvUiNotProject;
  }
  return kQvUiOk;
}

}  // namespace qv::settings
