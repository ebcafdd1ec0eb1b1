/*
 * Reads the first header of an AC-3 or MPEG-1 audio file and turns its bit fields into sampling
 * rate, bit rate and channel count. Each format has a reader that fetches the raw bytes and a
 * function on top that decodes them. The AC-3 reader searches for the sync word, while the MPEG
 * reader takes the start of the file. Failures are logged and returned as non-zero codes, and the
 * output structures are written only after the header has passed its checks.
 */
#include "plexora/AudioHeaders.h"

#include <memory>
#include <new>
#include <utility>

#include "platform/sys/File.h"
#include "plexora/PlexoraStatus.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;
namespace sys = qv::sys;

namespace qv::plexora {

namespace {

/// A file opened for reading, closed on every path out.
class ReadHandle {
 public:
  // Does not report a failed open itself; callers must test IsOpen() before using the handle.
  explicit ReadHandle(const char* path)
      : m_h(sys::CreateFileA(path, sys::GENERIC_READ, sys::FILE_SHARE_READ, sys::OPEN_EXISTING,
                             sys::FILE_ATTRIBUTE_NORMAL)) {}
  ~ReadHandle() {
    if (IsOpen()) sys::CloseHandle(m_h);
  }
  ReadHandle(const ReadHandle&) = delete;
  ReadHandle& operator=(const ReadHandle&) = delete;
  bool IsOpen() const { return m_h != sys::kInvalidHandleValue; }
  // The handle stays owned by this object and must not be closed by the caller.
  sys::FileHandle Get() const { return m_h; }

 private:
  sys::FileHandle m_h;
};

/// Reads until `count` bytes are in or the file ends; false on a failed read.
bool ReadFully(sys::FileHandle h, uint8_t* buffer, uint32_t count, uint32_t* done) {
  *done = 0;
  // A single read may deliver fewer bytes than asked for, so it goes on until the buffer is full.
  // A read of zero bytes marks the end of the file and is not an error; callers compare `done`
  // with `count` to notice it.
  while (*done < count) {
    uint32_t n = 0;
    if (!sys::ReadFile(h, buffer + *done, count - *done, &n)) return false;
    if (n == 0) break;
    *done += n;
  }
  return true;
}

void TraceInfo(const AudioInfo& info) {
  g_LogObject.PrintTrace("*puwNumChannel = %d\n", info.numChannel);
  g_LogObject.PrintTrace("*pudwSamplingRate = %d\n", info.samplingRate);
  g_LogObject.PrintTrace("*puwBitPerSample = %d\n", info.bitsPerSample);
  g_LogObject.PrintTrace("*pudwAudioBitRate = %d\n", info.bitRate);
}

}  // namespace

// Two neighbouring codes share one rate, so halving the code gives the index: 28 and 29 both lead
// to entry 14, 384 kbit/s. The limit of 37 keeps the index within the 19 entries.
uint32_t AC3BitRateKbps(uint32_t frmsizecod) {
  static constexpr uint16_t kRates[19] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                          192, 224, 256, 320, 384, 448, 512, 576, 640};
  return frmsizecod <= 37 ? kRates[frmsizecod >> 1] : 0;
}

uint32_t Mpeg1Layer2BitRateKbps(uint32_t index) {
  static constexpr uint16_t kRates[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
  // The mask keeps the index inside the table for whatever value is passed.
  return kRates[index & 15];
}

// Works in two passes: it scans for the sync word, then seeks back to it and reads the header
// afresh, so a header that crosses a block border needs no special care.
int32_t ReadAC3Header(const char* path, uint8_t* buffer, uint32_t n) {
  ReadHandle file(path);
  if (!file.IsOpen()) return LogError(kErrAC3Open, "Cannot open \"%s\"\n", path);

  // Scan in 2-byte steps, a block at a time; the sync word may lie in either byte order.
  constexpr uint32_t kBlock = 65536;
  // The non-throwing form of new makes a failed allocation arrive as null, so it can be returned
  // as an error code.
  auto block = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kBlock]);
  if (!block) return LogError(kErrAC3Buffer, "Cannot alloc memory for read wave buffer\n");
  int64_t offset = 0;
  int64_t found = -1;
  bool swapped = false;
  while (found < 0) {
    uint32_t got = 0;
    if (!ReadFully(file.Get(), block.get(), kBlock, &got)) return LogError(kErrAC3Read, "Cannot read \"%s\"\n", path);
    // The block size is even, so the 2-byte steps stay aligned from block to block and no pair is
    // split between two. A last odd byte at the end of the file is left out.
    for (uint32_t i = 0; i + 1 < got; i += 2) {
      if (block[i] == 0x0B && block[i + 1] == 0x77) {
        found = offset + i;
        break;
      }
      if (block[i] == 0x77 && block[i + 1] == 0x0B) {
        found = offset + i;
        swapped = true;
        break;
      }
    }
    // ReadFully stops short only at the end of the file, so a partly filled block is the last one.
    // An empty file ends here too, with nothing found.
    if (found >= 0 || got < kBlock) break;
    offset += got;
  }
  if (found < 0) return LogError(kErrAC3NoSync, "Invalid AC-3\n");

  int64_t at = 0;
  // The scan has read past the sync word, so the position is set back, counted from the start of
  // the file.
  if (!sys::SetFilePointerEx(file.Get(), found, &at, sys::FILE_BEGIN))
    return LogError(kErrAC3Read, "Cannot read \"%s\"\n", path);
  uint32_t got = 0;
  if (!ReadFully(file.Get(), buffer, n, &got)) return LogError(kErrAC3Read, "Cannot read \"%s\"\n", path);
  if (got < n) return LogError(kErrAC3ShortHeader, "File size is less than header(%d)\n", got);
  // Puts the bytes of each 16-bit word into normal order, so the decoder sees 0x0B 0x77 first in
  // both cases.
  if (swapped)
    for (uint32_t i = 0; i + 1 < n; i += 2) std::swap(buffer[i], buffer[i + 1]);
  return 0;
}

int32_t GetAudioInfoFromAC3(const char* path, AudioInfo* info, STSParam* param) {
  // Ten bytes reach the furthest index used below: b[9], read as b[at + 1] when `at` is 8.
  constexpr uint32_t kHeader = 10;
  auto b = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kHeader]);
  if (!b) return LogError(kErrAC3Buffer, "Cannot alloc memory for read wave buffer\n");
  if (int32_t rc = ReadAC3Header(path, b.get(), kHeader); rc != 0) return rc;
  if (b[0] != 0x0B || b[1] != 0x77)
    return LogError(kErrAC3RawFormat, "Invalid AC3 raw format(0x{%02X,%02X})\n", b[0], b[1]);

  // Byte 4 holds the sampling code in its top two bits and the frame-size code in the other six.
  // 0x1C gives 0 and 28: 48000 Hz and 384000 bit/s.
  uint32_t fscod = b[4] >> 6;
  static constexpr uint32_t kRates[3] = {48000, 44100, 32000};
  // Must come before the table lookup, which has entries for 0 to 2 only.
  if (fscod == 3) return LogError(kErrAC3Fscod, "Illegal fscod (%d)\n", fscod);
  uint32_t frmsizecod = b[4] & 0x3F;
  uint32_t bsmod = b[5] & 7;
  uint32_t acmod = b[6] >> 5;
  // Counts the full-range channels for each coding mode; the low-frequency channel is not
  // included. Mode 0 is two separate mono programmes, hence 2.
  static constexpr uint16_t kChannels[8] = {2, 1, 2, 3, 3, 4, 4, 5};

  info->samplingRate = kRates[fscod];
  info->bitRate = AC3BitRateKbps(frmsizecod) * 1000;
  info->numChannel = kChannels[acmod];
  // A fixed value; the header has no such field.
  info->bitsPerSample = 16;

  param->uwSampleRateCode = static_cast<uint16_t>(fscod);
  // Stores the index of the rate, not the frame-size code: 28 becomes 14.
  param->uwBitrateCode = static_cast<uint16_t>(frmsizecod >> 1);
  // The header carries this field for plain stereo only, so other modes get 0. With b[6] = 0x50
  // the mode is 2 and the result is 2.
  param->uwSurroundMode = static_cast<uint16_t>(acmod == 2 ? (b[6] >> 3) & 3 : 0);
  param->uwBitStreamMode = static_cast<uint16_t>(bsmod);
  param->uwAudioCodingMode = static_cast<uint16_t>(acmod);
  uint32_t at = (b[7] & 0x10) ? 8 : 7;
  uint32_t lang = b[at];
  param->uwLangCode = static_cast<uint16_t>((lang & 8) ? ((lang & 7) << 5) + (b[at + 1] >> 3) : 0);

  g_LogObject.PrintTrace("GetAudioInfoFromAC3() ===========\n");
  TraceInfo(*info);
  return 0;
}

// Does not search for a sync word: the header has to start at the first byte of the file.
int32_t ReadM1AHeader(const char* path, uint8_t* buffer, uint32_t n) {
  ReadHandle file(path);
  if (!file.IsOpen()) return LogError(kErrM1AOpen, "Cannot open \"%s\"\n", path);
  uint32_t got = 0;
  if (!ReadFully(file.Get(), buffer, n, &got)) return LogError(kErrM1ARead, "Cannot read \"%s\"\n", path);
  if (got < n) return LogError(kErrM1AShortHeader, "File size is less than header(%d)\n", got);
  return 0;
}

int32_t GetAudioInfoFromM1A(const char* path, AudioInfo* info) {
  constexpr uint32_t kHeader = 4;
  auto b = std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[kHeader]);
  if (!b) return LogError(kErrM1ABuffer, "Cannot alloc memory for read wave buffer\n");
  if (int32_t rc = ReadM1AHeader(path, b.get(), kHeader); rc != 0) return rc;
  // The sync is twelve set bits: the whole first byte and the upper half of the second.
  if (b[0] != 0xFF || (b[1] & 0xF0) != 0xF0)
    return LogError(kErrM1ARawFormat, "Invalid MPEG1-Audio raw format(0x{%02X,%02X})\n", b[0], b[1]);
  // Byte 2 holds the bit-rate index in its top four bits and the sampling index in the two bits
  // from bit 2 up. 0xC4 gives 12 and 1: 256000 bit/s at 48000 Hz.
  uint32_t index = (b[2] >> 2) & 3;
  static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
  if (index == 3) return LogError(kErrM1AFscod, "Illegal fscod (%d)\n", index);
  info->bitRate = Mpeg1Layer2BitRateKbps(b[2] >> 4) * 1000;
  info->samplingRate = kRates[index];
  // Mode 3 is mono; stereo, joint stereo and dual channel all carry two.
  info->numChannel = (b[3] >> 6) == 3 ? 1 : 2;
  info->bitsPerSample = 16;
  g_LogObject.PrintTrace("GetAudioInfoFromM1A() ===========\n");
  TraceInfo(*info);
  return 0;
}

}  // namespace qv::plexora
