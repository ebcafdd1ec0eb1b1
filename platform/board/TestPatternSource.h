#pragma once

#include <cstdint>

#include "platform/board/LiveSource.h"
#include "platform/board/TimeCodeCount.h"

namespace qv::board {

/// The board's built-in live input: colour bars with a box that moves 8 pixels a frame, the running time code
/// burnt in at the top left, and a 440 Hz tone at -20 dBFS in both channels. Once a time-code second, on the
/// period whose frame count is 0, the picture flashes white (all but the time code) and the tone gives way to a
/// 1 kHz burst at -6 dBFS for that period's length, so that a player shows and plays the same instant. Its own
/// time code is `firstTimeCode` at period 0 (none: it has none), one frame a period, drop-frame with `dropFrame` at
/// 29.97 Hz.
class TestPatternSource final : public LiveSource {
 public:
  TestPatternSource(uint32_t width, uint32_t height, uint32_t rateNum, uint32_t rateDen,
                    std::optional<TimeCode> firstTimeCode = TimeCode{}, bool dropFrame = false);

  void Picture(uint64_t frame, const TimeCode& timeCode, const PictureView& out) override;
  void Sound(uint64_t first, size_t count, int16_t* out) override;
  std::optional<TimeCode> TimeCodeAt(uint64_t frame) const override { return m_timeCode.At(frame); }
  bool DropFrame() const override { return m_timeCode.numbering.dropFrame; }

  /// Samples from one sync mark to the next (a time-code second) and the length of a burst.
  uint64_t MarkPeriodSamples() const { return m_markPeriod; }
  uint64_t BurstSamples() const { return m_burst; }

  static constexpr int16_t kToneAmplitude = 3277;    // -20 dBFS
  static constexpr int16_t kBurstAmplitude = 16423;  // -6 dBFS

 private:
  uint32_t m_width, m_height;
  uint32_t m_framesPerSecond;  // of the time code: 25 or 30
  uint64_t m_markPeriod;
  uint64_t m_burst;
  const SourceTimeCode m_timeCode;
};

}  // namespace qv::board
