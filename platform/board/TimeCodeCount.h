#pragma once
// Time codes counted as frames: 25 a second, or 30 a second for 30000/1001 pictures, where drop-frame numbering
// skips frames 0 and 1 at the start of every minute not divisible by 10 so that the code keeps to the clock.

#include <cstdint>
#include <optional>

#include "platform/board/EncoderSettings.h"

namespace qv::board {

/// How a time code counts: frames a second of the code (25 or 30) and drop-frame numbering (only ever at 30).
struct TimeCodeNumbering {
  uint32_t framesPerSecond = 30;
  bool dropFrame = false;

  /// The numbering of pictures at rateNum/rateDen: drop-frame only when asked and at 30000/1001.
  static TimeCodeNumbering For(uint32_t rateNum, uint32_t rateDen, bool dropFrame);

  /// Whether `tc` names a frame: hours below 24, minutes and seconds below 60, frames below the count a second
  /// and not a frame drop-frame numbering skips.
  bool Exists(const TimeCode& tc) const;
  /// Frames from 00:00:00:00 to `tc` (which must exist).
  uint64_t FrameOf(const TimeCode& tc) const;
  /// The time code of frame `frame`, wrapping after 24 hours.
  TimeCode TimeCodeOf(uint64_t frame) const;
};

/// A source's time code: `first` at frame period 0, counting one frame a period (none: the source has none).
struct SourceTimeCode {
  std::optional<TimeCode> first = TimeCode{};
  TimeCodeNumbering numbering;

  std::optional<TimeCode> At(uint64_t period) const;
};

}  // namespace qv::board
