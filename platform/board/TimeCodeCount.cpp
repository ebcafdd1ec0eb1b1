#include "platform/board/TimeCodeCount.h"

namespace qv::board {

namespace {
constexpr uint64_t kFramesPer10MinutesDrop = 10 * 60 * 30 - 9 * 2;  // 17982
constexpr uint64_t kFramesPerMinuteDrop = 60 * 30 - 2;              // 1798
}  // namespace

TimeCodeNumbering TimeCodeNumbering::For(uint32_t rateNum, uint32_t rateDen, bool dropFrame) {
  const bool thirty = rateDen != 1;
  return {thirty ? 30u : (rateNum + rateDen - 1) / rateDen, thirty && dropFrame};
}

bool TimeCodeNumbering::Exists(const TimeCode& tc) const {
  if (tc.hours >= 24 || tc.minutes >= 60 || tc.seconds >= 60 || tc.frames >= framesPerSecond) return false;
  return !(dropFrame && tc.seconds == 0 && tc.frames < 2 && tc.minutes % 10 != 0);
}

uint64_t TimeCodeNumbering::FrameOf(const TimeCode& tc) const {
  const uint64_t minutes = tc.hours * 60ull + tc.minutes;
  const uint64_t frames = (minutes * 60 + tc.seconds) * framesPerSecond + tc.frames;
  return dropFrame ? frames - 2 * (minutes - minutes / 10) : frames;
}

TimeCode TimeCodeNumbering::TimeCodeOf(uint64_t frame) const {
  uint64_t nominal = frame;
  if (dropFrame) {
    // Put back the frame numbers skipped before `frame`: two a minute, but none at the tenth minutes.
    const uint64_t tens = frame / kFramesPer10MinutesDrop, rest = frame % kFramesPer10MinutesDrop;
    nominal += 18 * tens + (rest < 2 ? 0 : 2 * ((rest - 2) / kFramesPerMinuteDrop));
  }
  const uint64_t seconds = nominal / framesPerSecond;
  return {static_cast<uint8_t>(seconds / 3600 % 24), static_cast<uint8_t>(seconds / 60 % 60),
          static_cast<uint8_t>(seconds % 60), static_cast<uint8_t>(nominal % framesPerSecond)};
}

std::optional<TimeCode> SourceTimeCode::At(uint64_t period) const {
  if (!first) return std::nullopt;
  return numbering.TimeCodeOf(numbering.FrameOf(*first) + period);
}

}  // namespace qv::board
