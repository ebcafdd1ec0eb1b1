#pragma once
// What the multiplexer learns of its two audio files before it opens their inputs: the first AC-3 sync frame
// header and the first MPEG-1 audio frame header.

#include <cstdint>

#include "tsmux/STSParam.h"

namespace qv::plexora {

/// The properties of an audio file.
struct AudioInfo {
  uint16_t numChannel = 0;
  uint32_t samplingRate = 0;  // Hz
  uint16_t bitsPerSample = 0;
  uint32_t bitRate = 0;       // bit/s
};

/// Reads `n` bytes from the first AC-3 sync word of the file, found in 2-byte steps in either byte order; a
/// byte-swapped file's words are swapped back. 0, -11202 (open), -31737 (no sync word), -12206 (read) or -31738
/// (fewer than `n` bytes from the sync word on).
[[nodiscard]] int32_t ReadAC3Header(const char* path, uint8_t* buffer, uint32_t n);
/// The file's properties from its first sync frame header, and the AC-3 codes of `param` (sampling-rate, bit-rate,
/// surround, bit-stream mode, coding mode and language codes). -31744, -31746 or a ReadAC3Header failure.
[[nodiscard]] int32_t GetAudioInfoFromAC3(const char* path, AudioInfo* info, STSParam* param);

/// Reads the first `n` bytes of the file: 0, -11403 (open), -12401 (read) or -31873 (shorter).
[[nodiscard]] int32_t ReadM1AHeader(const char* path, uint8_t* buffer, uint32_t n);
/// The file's properties from its first 4 bytes, which must be an MPEG audio frame header. -31864 (no sync),
/// -31748 (sampling index 3) or a ReadM1AHeader failure. A bit-rate index 0 or 15 gives a bit rate of 0.
[[nodiscard]] int32_t GetAudioInfoFromM1A(const char* path, AudioInfo* info);

/// Nominal AC-3 bit rate in kbit/s of a frame-size code; 0 above 37, which has no entry.
uint32_t AC3BitRateKbps(uint32_t frmsizecod);
/// MPEG-1 Layer II bit rate in kbit/s of a bit-rate index; 0 for the free format (0) and the forbidden index 15.
uint32_t Mpeg1Layer2BitRateKbps(uint32_t index);

}  // namespace qv::plexora
