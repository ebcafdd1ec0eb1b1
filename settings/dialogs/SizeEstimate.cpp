/*
 * Works out the required system rate and the ten-minute sizes from video units, audio rates and
 * table indexes. Each VOB figure adds an audio share to VobVideo's result and lets VobMegabytes
 * scale the sum, while the other figures have formulas of their own. The integer divisions drop
 * their remainders, so reordering the steps can change the figures shown.
 */
#include "settings/dialogs/SizeEstimate.h"

#include <algorithm>
#include <array>

#include "settings/dialogs/AudioRates.h"

namespace qv::settings {
namespace {

constexpr std::array<uint32_t, 12> kMpegAllowance = {56, 64, 80, 96, 132, 132, 166, 220, 330, 330, 330, 660};
constexpr uint32_t kPcmNavigationBytes = 1565038;  // PCM's share of ten minutes of VOB packs, in byte units
constexpr double kPsScale = 0.0009541985;

// An index past the end counts as the last entry, so the table is not read out of bounds.
uint32_t Ac3Rate(uint16_t code) { return kAc3Rates[std::min<size_t>(code, kAc3Rates.size() - 1)]; }
uint32_t MpegRate(uint16_t index) { return kMpegAudioRates[std::min<size_t>(index, kMpegAudioRates.size() - 1)]; }

/// The video with its pack overhead and the navigation overhead of its GOPs, per second.
uint32_t VobVideo(uint32_t videoUnits, uint16_t preference) {
  const uint32_t v = videoUnits * 100000;
  const uint32_t w = v + v * 23 / 2025;
  const uint32_t n = preference == 0 || preference == 2 ? 15 : 16;
  // With n = 15 this gives 32735, with n = 16 it gives 30689.
  const uint32_t g = 49102848 / (n * 100);
  return w + g;
}

// The integer part yields tenths of a megabyte: 5000000 becomes 5000, then 3750, shown as 375.0.
double VobMegabytes(uint32_t perSecond) { return (perSecond / 1000) * 75 / 100 * 0.1; }

}  // namespace

uint32_t MpegAudioAllowanceKbps(uint16_t index) {
  return kMpegAllowance[std::min<size_t>(index, kMpegAllowance.size() - 1)];
}

uint32_t RequiredSystemRate(uint32_t audioKbps, uint32_t videoUnits) {
  const uint32_t total = audioKbps + videoUnits * 100;
  // total x 0.11 x 0.1 in tenths of a megabit, rounded up: in integers, so that no rounding of 0.11 adds a tenth.
  const uint32_t tenths = std::max<uint32_t>((total * 11 + 999) / 1000, 7);
  // For audio of 224 and 60 video units the total is 6224; 68464 + 999 over 1000 gives 69 tenths,
  // so 6900000 bit/s.
  return tenths * 100000;
}

double VideoEsMegabytes(uint32_t videoUnits) { return (videoUnits * 7500 / 100) * 0.1; }

// 48000 samples x 4 bytes x 600 seconds are 115200000 bytes.
double PcmEsMegabytes() { return 115.2; }

double Ac3EsMegabytes(uint16_t code) {
  const uint32_t words = kAc3FrameWords[std::min<size_t>(code, kAc3FrameWords.size() - 1)];
  return (words * 37200 / 1000 / 100) * 0.1;
}

double MpegEsMegabytes(uint16_t index) {
  const uint32_t bytes = MpegRate(index) / 8 * 600;
  return bytes / 1048576.0;
}

double VobPcmMegabytes(uint32_t videoUnits, uint16_t preference) {
  return VobMegabytes(VobVideo(videoUnits, preference) + kPcmNavigationBytes);
}

double VobAc3Megabytes(uint32_t videoUnits, uint16_t preference, uint16_t code) {
  const uint32_t r = Ac3Rate(code);
  return VobMegabytes(r * 32 / 2016 + r + VobVideo(videoUnits, preference));
}

double VobMpegMegabytes(uint32_t videoUnits, uint16_t preference, uint16_t index) {
  const uint32_t r = MpegRate(index);
  // Bytes in 24 ms of audio. Only whole frames count as payload: at 224000 bit/s a frame has 672
  // bytes, three fit in 2020, and payload is 2016. Both values are divisors, so the rate table
  // must keep frame between 1 and 2020.
  const uint32_t frame = 3 * r / 1000;
  const uint32_t payload = (2020 / frame) * frame;
  return VobMegabytes((2048 - payload) * r / payload + r + VobVideo(videoUnits, preference));
}

double PsMegabytes(uint32_t systemRate) { return (systemRate / 8) * 600 / 1000 * kPsScale; }

double PsFollowingMegabytes(uint32_t videoUnits, uint32_t audioRate) {
  return ((audioRate + videoUnits * 100000) / 8) * 600 / 1000 * kPsScale;
}

}  // namespace qv::settings
