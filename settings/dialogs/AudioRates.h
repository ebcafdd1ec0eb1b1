#pragma once
// The audio bit rates the settings dialogs offer and estimate with, by the codes the user settings record keeps.

#include <array>
#include <cstdint>
#include <string>

namespace qv::settings {

/// Dolby Digital rate in bit/s by bit-rate code (fuwAc3BitRate) 0-18.
inline constexpr std::array<uint32_t, 19> kAc3Rates = {32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                                       112000, 128000, 160000, 192000, 224000, 256000, 320000,
                                                       384000, 448000, 512000, 576000, 640000};
/// The frame size in 16-bit words of each Dolby Digital code at 48 kHz.
inline constexpr std::array<uint32_t, 19> kAc3FrameWords = {64,  80,  96,  112, 128, 160, 192,  224,  256, 320,
                                                            384, 448, 512, 640, 768, 896, 1024, 1152, 1280};
/// The lowest code of each Dolby Digital coding mode's list: 1/0 starts at 56000, 2/0 at 96000 bit/s.
inline constexpr uint16_t kAc3FirstCodeMono = 3;
inline constexpr uint16_t kAc3FirstCodeStereo = 6;

/// MPEG audio rate in bit/s by bit-rate index (fuwMaBitRate) 0-11.
inline constexpr std::array<uint32_t, 12> kMpegAudioRates = {56000,  64000,  80000,  96000,  112000, 128000,
                                                             160000, 192000, 224000, 256000, 320000, 384000};

/// A rate as a list item: six places and " bps" (" 56000 bps", "640000 bps").
[[nodiscard]] std::string RateItem(uint32_t bitsPerSecond);

}  // namespace qv::settings
