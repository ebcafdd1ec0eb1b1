/*
 * Writes the two settings records as a checksummed version 400 image and reads them back,
 * converting older layouts on the way. BuildProjectImage fills a 3048-byte image and
 * WriteProjectImage stores it. ReadProject first reads the file into such an image to learn its
 * version; a version 400 file is checked there, an older one is read again by its kOldVersions
 * entry, checked, and rearranged into the image by ConvertOldProject. Both paths end in the same
 * copy from the image to the caller's records, which are written after the last check.
 */
#include "controller/ProjectFile.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "controller/FactoryDefaults.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"
#include "platform/sys/WinPath.h"

namespace qv::controller {
namespace {

// In each row ctrl at + 812 is settings at, and settings at + settings size is checksum at: for
// "300", 56 + 812 = 868 and 868 + 1872 = 2740.
constexpr OldProjectVersion kOldVersions[] = {
    // digits, file, size field, ctrl at, settings at, settings size, checksum at, checksum from
    {"100", 1304, 1266, 36, 848, 452, 1300, 36},
    {"200", 2340, 2302, 36, 848, 1488, 2336, 36},
    {"300", 2744, 2686, 56, 868, 1872, 2740, 56},
    {"310", 2752, 2706, 60, 872, 1872, 2744, 40},
    {"350", 2824, 2778, 60, 872, 1944, 2816, 40},
    {"355", 3048, 3002, 60, 872, 2168, 3040, 40},
};

/// A "200" file of exactly this length is a version 300 file under the wrong label.
constexpr int64_t kMislabelledVersion300Size = 2744;

/// User settings offset <- settings-block offset, length.
struct Move {
  uint16_t to;
  uint16_t from;
  uint16_t length;
};

// The order differs between the two sides: block bytes 312-315 go to 620, and 316-323 behind them
// go to 612. No move reaches 272-275; kAudioDefaults sets them.
constexpr Move kMoves100[] = {
    {0, 0, 260},     {260, 260, 12},  {276, 272, 6},   {292, 280, 28},   {608, 308, 2},    {620, 312, 4},
    {612, 316, 8},   {624, 324, 14},  {640, 340, 14},  {656, 356, 12},   {672, 368, 2},    {676, 372, 6},
    {684, 380, 4},   {1892, 384, 4},  {1908, 388, 10}, {1920, 400, 48},  {2164, 448, 2},
};
constexpr Move kMoves200[] = {
    {0, 0, 260},     {260, 260, 12},  {276, 272, 6},   {292, 280, 28},   {608, 308, 2},    {620, 312, 4},
    {612, 316, 8},   {624, 324, 14},  {640, 340, 14},  {656, 356, 12},   {672, 368, 2},    {676, 372, 6},
    {684, 380, 4},   {688, 384, 4},   {692, 388, 6},   {698, 394, 1024}, {1892, 1420, 4},  {1908, 1424, 10},
    {1920, 1436, 48}, {2164, 1484, 2},
};
constexpr Move kMoves300[] = {{0, 0, 608}, {608, 312, 2}, {612, 316, 1552}, {2164, 1868, 2}};
constexpr Move kMoves310[] = {{0, 0, 282}, {292, 284, 28}, {608, 312, 2}, {612, 316, 1552}, {2164, 1868, 2}};
// The third move carries this version's own 320-391, so its conversion resets just the transport
// group.
constexpr Move kMoves350[] = {{0, 0, 282},   {292, 284, 28},    {320, 312, 72},
                              {608, 384, 2}, {612, 388, 1552}, {2164, 1940, 2}};
// This block already sits at 872 in the file, so the gaps 610-611 and 2166-2167 keep the file's
// own bytes.
constexpr Move kMoves355[] = {{0, 0, 610}, {612, 612, 1552}, {2164, 2164, 2}};

// Which defaults a version's conversion sets after its moves.
constexpr unsigned kAudioDefaults = 1;       // the MPEG audio and following words the oldest versions lack
constexpr unsigned kClearVersion100 = 2;     // 688-697 and the block 698-1721 that version 100 did not have
// Zeroes the word at 284, which the 310 and 350 moves pass over: they stop at 281 and go on at
// 292.
constexpr unsigned kWord284 = 4;
constexpr unsigned kProgramStreamGroup = 8;  // 320-391 back to the factory values
constexpr unsigned kTransportGroup = 16;     // 392-607 back to the factory values

struct Conversion {
  std::string_view digits;
  std::span<const Move> moves;
  unsigned defaults;
};

// Each row of kOldVersions needs its row here; ConversionOf would treat a version without one as
// "100".
constexpr Conversion kConversions[] = {
    {"100", kMoves100, kAudioDefaults | kClearVersion100 | kProgramStreamGroup},
    {"200", kMoves200, kAudioDefaults | kProgramStreamGroup},
    {"300", kMoves300, kProgramStreamGroup},
    {"310", kMoves310, kWord284 | kProgramStreamGroup | kTransportGroup},
    {"350", kMoves350, kWord284 | kTransportGroup},
    {"355", kMoves355, 0},
};

constexpr size_t kProgramStreamGroupFrom = 320, kProgramStreamGroupTo = 392;
constexpr size_t kTransportGroupFrom = 392, kTransportGroupTo = 608;

bool HasDigitalAudio(uint16_t typeCode) { return typeCode == 3 || typeCode == 4 || typeCode == 8 || typeCode == 9; }

uint32_t U32At(const uint8_t* p) {
  // The casts come before the shifts: a byte promoted to int and shifted by 24 could reach the
  // sign bit.
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}
uint16_t U16At(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
void PutU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
void PutU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
void PutU64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

/// The product word plus the signed bytes from .. to - 1, modulo 2^32.
uint32_t Sum(std::span<const uint8_t> bytes, size_t from, size_t to) {
  uint32_t sum = U16At(bytes.data() + kProjectProductAt);
  // A byte of 0x80 or more counts as negative: 0xFF adds 0xFFFFFFFF, which takes 1 off the sum.
  // Product 3 with bytes 0x01 and 0xFF gives 3.
  for (size_t i = from; i < to; ++i) sum += static_cast<uint32_t>(static_cast<int8_t>(bytes[i]));
  return sum;
}

/// Clears `buffer` and reads up to its size from the file; the count read, or -1 when it cannot be opened or is
/// no regular file (a FIFO or a device named as a project would otherwise hold the caller in open() for ever).
int64_t ReadUpTo(const std::string& path, std::span<uint8_t> buffer) {
  size_t count = 0;
  if (qv::sys::ReadFileHead(qv::sys::ToNativePath(path), buffer, &count) != 0) return -1;
  return static_cast<int64_t>(count);
}

const Conversion& ConversionOf(const OldProjectVersion& version) {
  for (const Conversion& c : kConversions) {
    if (c.digits == version.digits) return c;
  }
  return kConversions[0];  // unreachable: every old version has its conversion
}

/// Bytes from .. to - 1 of the user settings cleared and given their factory values.
void FactoryGroup(uint8_t* ui, size_t from, size_t to) {
  SqvUiParam factory;
  // The two groups hold no value that depends on the board.
  ResetUiParam(&factory, DefaultsBoard{0, 0, 0, false});
  // Same offsets on both sides: the kFixed entries 324 to 356 land in the first group, 520 to 580
  // in the second.
  std::memcpy(ui + from, reinterpret_cast<const uint8_t*>(&factory) + from, to - from);
}

}  // namespace

ProjectHeader EstimatedSizes(const SizeEstimates& estimates, uint16_t typeCode, bool fileInput, uint16_t stopMode) {
  ProjectHeader header;
  const bool fileOnlyBoard = typeCode == 0 || typeCode == 5;
  constexpr uint16_t kStopManual = 1;
  // Product and ntsc stay at 0 and true on both returns; BuildProjectImage writes them as it finds
  // them, so the caller has to set them.
  if (fileOnlyBoard || fileInput || stopMode == kStopManual) return header;
  // The multiplexed size wins when it is not 0: 2048 becomes 2,097,152 bytes, whatever the video
  // estimate says.
  header.videoBytes = estimates.multiplexed != 0 ? estimates.multiplexed * 1024 : estimates.video * 102400;
  header.audioBytes = estimates.audio * 1024;
  return header;
}

// Starts at 40, so the magic, version and size field are not covered; ReadProject compares those
// itself.
uint32_t Checksum(const ProjectImage& image) { return Sum(image, kProjectVideoBytesAt, kProjectChecksumAt); }

ProjectImage BuildProjectImage(const ProjectHeader& header, const SqvCtrlParam& ctrl, const SqvUiParam& ui) {
  ProjectImage image{};
  std::memcpy(image.data(), kProjectMagic.data(), kProjectMagic.size());
  std::memcpy(image.data() + kProjectVersionAt, "400", 3);
  PutU32(image.data() + kProjectSizeAt, kProjectRecordSize);
  PutU16(image.data() + kProjectProductAt, header.product);
  PutU64(image.data() + kProjectVideoBytesAt, header.videoBytes);
  PutU64(image.data() + kProjectAudioBytesAt, header.audioBytes);
  std::memcpy(image.data() + kProjectStandardAt, header.ntsc ? "NTSC" : "PAL ", 4);
  // The records are copied as they lie in memory, so their layout is the file format: 60 + 812 =
  // 872 and 872 + 2168 = 3040.
  std::memcpy(image.data() + kProjectCtrlAt, &ctrl, sizeof ctrl);
  std::memcpy(image.data() + kProjectUiAt, &ui, sizeof ui);
  PutU32(image.data() + kProjectChecksumAt, Checksum(image));
  return image;
}

bool WriteProjectImage(const std::string& path, const ProjectImage& image) {
  const std::string native = qv::sys::ToNativePath(path);
  if (native.empty()) return false;
  const std::string_view data(reinterpret_cast<const char*>(image.data()), image.size());
  return qv::sys::ReplaceFileAtomically(native, data, 0666, true) == 0;
}

const OldProjectVersion* FindOldProjectVersion(std::string_view digits) {
  for (const OldProjectVersion& version : kOldVersions) {
    if (version.digits == digits) return &version;
  }
  return nullptr;
}

bool VerifyChecksum(uint32_t expected, const OldProjectVersion& version, std::span<const uint8_t> file) {
  return Sum(file, version.checksumFrom, version.checksumAt) == expected;
}

void ConvertOldProject(const OldProjectVersion& version, std::span<const uint8_t> file, uint16_t typeCode,
                       ProjectImage* image) {
  uint8_t* ctrl = image->data() + kProjectCtrlAt;
  // Needs `file` apart from `image`: version 100 moves bytes 36-847 to 60-871, and the two ranges
  // overlap.
  std::memcpy(ctrl, file.data() + version.ctrlAt, sizeof(SqvCtrlParam));
  const size_t formatAt = offsetof(SqvCtrlParam, uwOutputFormat);
  // Taken before either mapping: version 350's 5 and 6 become 15 and 16, version 355's 4 becomes
  // 5, and other values stay.
  const uint16_t format = U16At(ctrl + formatAt);
  // Version 350 numbered the two elementary-stream outputs of its transport-stream job 5 and 6; version 355 had
  // no program stream and called the transport stream 4.
  if (version.digits == "350" && (format == 5 || format == 6)) PutU16(ctrl + formatAt, format + 10);
  if (version.digits == "355" && format == 4) PutU16(ctrl + formatAt, 5);

  uint8_t* ui = image->data() + kProjectUiAt;
  const uint8_t* block = file.data() + version.settingsAt;
  const Conversion& conversion = ConversionOf(version);
  // For version 100 the move {1892, 384, 4} takes file bytes 1232-1235 (848 + 384) to image bytes
  // 2764-2767 (872 + 1892).
  for (const Move& m : conversion.moves) std::memcpy(ui + m.to, block + m.from, m.length);

  // Defaults follow the moves because they may overwrite them: version 300's first move also fills
  // 320-391, which FactoryGroup then replaces.
  const unsigned d = conversion.defaults;
  if (d & kAudioDefaults) {
    PutU32(ui + 272, 0);
    PutU32(ui + 1968, 0);
    // The values other than 0 from here to 2060 repeat those of kFixed in FactoryDefaults.cpp.
    PutU16(ui + 2040, 2);
    PutU16(ui + 2042, 0);
    PutU16(ui + 2044, 8);
    PutU32(ui + 2048, 1);
    PutU32(ui + 2052, 0);
    PutU32(ui + 2056, 1);
    PutU32(ui + 2060, 1);
    PutU16(ui + 2064, HasDigitalAudio(typeCode) ? 3 : 0);
    PutU32(ui + 2068, 0);
    PutU16(ui + 2072, 0);
  }
  if (d & kClearVersion100) {
    PutU32(ui + 688, 0);
    PutU32(ui + 692, 0);
    PutU16(ui + 696, 0);
    // 1024 bytes, 698-1721, which the version 200 moves fill from the file; without this, what the
    // image held there would stay.
    std::memset(ui + 698, 0, 1722 - 698);
  }
  if (d & kWord284) PutU32(ui + 284, 0);
  if (d & kProgramStreamGroup) FactoryGroup(ui, kProgramStreamGroupFrom, kProgramStreamGroupTo);
  if (d & kTransportGroup) FactoryGroup(ui, kTransportGroupFrom, kTransportGroupTo);
}

ProjectLoad ReadProject(const std::string& path, const ProjectExpectations& expect, SqvCtrlParam* ctrl,
                        SqvUiParam* ui) {
  ProjectImage image{};
  const int64_t length = ReadUpTo(path, image);
  if (length < 0) return ProjectLoad::kCannotOpen;
  if (std::memcmp(image.data(), kProjectMagic.data(), kProjectMagic.size()) != 0) return ProjectLoad::kBroken;

  const std::string_view digits(reinterpret_cast<const char*>(image.data()) + kProjectVersionAt, 3);
  if (digits == "400") {
    // A cut file would leave zeros where its records were; zeros may well sum to a matching checksum.
    if (U32At(image.data() + kProjectSizeAt) != kProjectRecordSize || length < int64_t{kProjectFileSize}) {
      return ProjectLoad::kBroken;
    }
    // Tested before the checksum, so a damaged file of another board is reported as kOtherBoard.
    if (U16At(image.data() + kProjectProductAt) != expect.typeCode) return ProjectLoad::kOtherBoard;
    char standard[3] = {};
    // A setting shorter than three characters leaves zeros here and so matches neither "NTS" nor
    // "PAL".
    std::memcpy(standard, expect.vsignal.data(), std::min<size_t>(3, expect.vsignal.size()));
    if (std::memcmp(image.data() + kProjectStandardAt, standard, 3) != 0) return ProjectLoad::kOtherStandard;
    if (Checksum(image) != U32At(image.data() + kProjectChecksumAt)) return ProjectLoad::kBroken;
  } else {
    const OldProjectVersion* version = FindOldProjectVersion(digits);
    if (!version) return ProjectLoad::kBroken;
    // The length is exact, as the image has room for 3048 bytes, more than 2744.
    if (digits == "200" && length == kMislabelledVersion300Size) version = FindOldProjectVersion("300");
    std::vector<uint8_t> file(version->fileSize);
    const int64_t read = ReadUpTo(path, file);
    if (read < 0) return ProjectLoad::kRefused;
    // A longer file passes: the read stops at fileSize, and bytes behind it are ignored.
    if (U32At(file.data() + kProjectSizeAt) != version->sizeField || read < int64_t{version->fileSize}) {
      return ProjectLoad::kBroken;
    }
    if (U16At(file.data() + kProjectProductAt) != expect.typeCode) return ProjectLoad::kOtherBoard;
    if (!VerifyChecksum(U32At(file.data() + version->checksumAt), *version, file)) return ProjectLoad::kBroken;
    ConvertOldProject(*version, file, expect.typeCode, &image);
  }
  std::memcpy(ctrl, image.data() + kProjectCtrlAt, sizeof *ctrl);
  std::memcpy(ui, image.data() + kProjectUiAt, sizeof *ui);
  return ProjectLoad::kLoaded;
}

}  // namespace qv::controller
