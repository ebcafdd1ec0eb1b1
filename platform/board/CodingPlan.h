#pragma once
// What the firmware's encoder makes of the settings the host sent: the picture, the rate control, the GOP and the
// audio coder, each either the host's value exactly or, where the host left a word 0 (for the audio coder: all its
// words), the board's default. A
// setting the encoder cannot honour exactly refuses the encode with an error word; it is never replaced by
// another value.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/board/BoardStatus.h"
#include "platform/board/EncoderSettings.h"

namespace qv::board {

struct VideoPlan {
  uint32_t width = 720, height = 480;
  uint32_t rateNum = 30000, rateDen = 1001;  // frames a second
  uint32_t frameRateCode = 4;                 // of the sequence header: 3 (25) or 4 (29.97)
  bool interlaced = true;                     // field pictures from a camera; SIF sizes are progressive
  bool topFieldFirst = true;
  uint32_t aspectCode = 2;                    // aspect_ratio_information: 1 square, 2 4:3, 3 16:9, 4 2.21:1
  uint32_t bitRate = 0;                       // bits a second
  bool constantRate = true;                   // else variable, peaking at kMaxBitRate
  uint32_t vbvBits = 0;
  uint32_t vbvInitBits = 0;                   // 0: the encoder's own choice
  uint32_t gopN = 15, gopM = 3;
  bool closedGop = false;
  std::optional<std::array<uint8_t, 64>> intraMatrix, nonIntraMatrix;  // raster order
  uint32_t qMin = 1, qMax = 31;
  bool nonLinearQuantiser = false, alternateScan = false;
  uint32_t intraDcPrecision = 8;              // bits
  bool sceneChangeDetect = false;             // new GOPs at scene cuts
};

struct AudioPlan {
  AudioCoder coder = AudioCoder::kNone;
  uint32_t sampleRate = 48000;
  uint32_t channels = 2;
  uint32_t bitRate = 0;                       // AC-3 and MPEG-1 audio, bits a second
  uint32_t samplesPerFrame = 0;               // 1536 AC-3, 1152 MPEG-1 audio, 80 LPCM
  int32_t dialogueNormalisation = -31;        // AC-3, dB
  bool copyright = false, original = false;   // AC-3 and MPEG-1 audio
  uint32_t emphasis = 0;                      // MPEG-1 audio header code
  uint32_t mpegMode = 0;                      // MPEG-1 audio header mode: 0 stereo, 2 dual channel, 3 single
};

struct CodingPlan {
  bool video = true, audio = true;
  VideoPlan picture;
  AudioPlan sound;
};

/// Defaults of words the host leaves 0.
inline constexpr uint32_t kDefaultVideoBitRate = 4'000'000;
inline constexpr uint32_t kDefaultVbvBytes = 229'376;  // the Main Profile at Main Level buffer
inline constexpr uint32_t kDefaultAc3BitRateCode = 10;     // 192 kbit/s
inline constexpr uint32_t kDefaultMpeg1BitRateIndex = 11;  // 224 kbit/s
inline constexpr uint32_t kMaxVideoBitRate = 15'000'000;
inline constexpr uint32_t kMinVideoBitRate = 300'000;
/// Peak rate of a variable-rate encode: what a DVD player reads at most for video.
inline constexpr uint32_t kVariableRatePeak = 9'800'000;

/// Plans the encode of `settings`; kBoardOk, or the error word of the first setting that cannot be honoured with
/// a line in *why saying which.
[[nodiscard]] BoardStatus PlanCoding(const EncoderSettings& settings, CodingPlan* plan, std::string* why);

/// Bit rates of the AC-3 bit-rate codes and the MPEG-1 Layer II bit-rate indexes, kbit/s (0: none).
uint32_t Ac3KbitPerSecond(uint32_t code);
uint32_t Mpeg1KbitPerSecond(uint32_t index);

}  // namespace qv::board
