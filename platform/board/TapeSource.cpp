#include "platform/board/TapeSource.h"

#include <algorithm>
#include <cstring>

namespace qv::board {
namespace {

constexpr size_t kKeptPeriods = 256;  // the coder runs a few periods behind the pacing

}  // namespace

TapeSource::TapeSource(uint32_t width, uint32_t height, uint32_t rateNum, uint32_t rateDen,
                       const kernel::Clock& clock)
    : m_pattern(width, height, rateNum, rateDen), m_rateNum(rateNum), m_rateDen(rateDen), m_clock(clock) {}

const TapeSource::Sample& TapeSource::At(uint64_t frame) const {
  if (const auto it = m_samples.find(frame); it != m_samples.end()) return it->second;
  Sample sample;
  bool damaged = false;
  if (const std::optional<mci::TapeRecord> tape = mci::LoadTapeRecord(&damaged); tape && tape->tapeIn) {
    // The input is locked to the tape: a period sees the tape at its own time, counted from the first period looked
    // at, not at whenever a busy machine got round to it, so no frame of the tape is skipped or shown twice.
    if (!m_anchor) m_anchor = Anchor{frame, m_clock.Now()};
    const int64_t since = static_cast<int64_t>(frame) - static_cast<int64_t>(m_anchor->frame);
    // Rounded up, so that a period that starts on a tape frame's first tick is not read as the frame before.
    const int64_t ticks = since * mci::kTicksPerSecond * m_rateDen;
    const int64_t now = m_anchor->time + (ticks >= 0 ? (ticks + m_rateNum - 1) / m_rateNum : ticks / m_rateNum);
    const int64_t periodTicks = mci::kTicksPerSecond * m_rateDen / m_rateNum;
    const uint32_t word = tape->TimeCodeOf(tape->FrameAt(now));
    sample.tapeIn = true;
    sample.timeCode = {static_cast<uint8_t>(word & 0xFF), static_cast<uint8_t>(word >> 8 & 0xFF),
                       static_cast<uint8_t>(word >> 16 & 0xFF), static_cast<uint8_t>(word >> 24)};
    sample.nominalFrame = mci::TimeCodeToFrames(word, tape->framesPerSecond, false);
    sample.playing = tape->ModeAt(now) == mci::MCI_MODE_PLAY && tape->speed == mci::kNormalSpeed &&
                     tape->ModeAt(now + periodTicks) == mci::MCI_MODE_PLAY;
    m_dropFrame = tape->dropFrame;
  }
  if (m_samples.size() >= kKeptPeriods) m_samples.erase(m_samples.begin());
  return m_samples.emplace(frame, sample).first->second;
}

void TapeSource::Picture(uint64_t frame, const TimeCode&, const PictureView& out) {
  Sample sample;
  {
    std::lock_guard lock(m_mutex);
    sample = At(frame);
  }
  if (!sample.tapeIn) {
    for (int p = 0; p < 3; ++p) {
      const uint32_t w = p == 0 ? out.width : out.width / 2, h = p == 0 ? out.height : out.height / 2;
      for (uint32_t row = 0; row < h; ++row) std::memset(out.plane[p] + size_t(row) * out.stride[p], p == 0 ? 16 : 128, w);
    }
    return;
  }
  m_pattern.Picture(sample.nominalFrame, sample.timeCode, out);
}

void TapeSource::Sound(uint64_t first, size_t count, int16_t* out) {
  // The period that holds `first`, and where in it `first` lies.
  uint64_t period = first * m_rateNum / (uint64_t{kLiveSampleRate} * m_rateDen);
  while (SampleAt(period + 1) <= first) ++period;
  while (period > 0 && SampleAt(period) > first) --period;
  Sample sample;
  {
    std::lock_guard lock(m_mutex);
    sample = At(period);
  }
  if (!sample.playing) {
    std::fill(out, out + 2 * count, int16_t{0});
    return;
  }
  m_pattern.Sound(SampleAt(sample.nominalFrame) + (first - SampleAt(period)), count, out);
}

std::optional<TimeCode> TapeSource::TimeCodeAt(uint64_t frame) const {
  std::lock_guard lock(m_mutex);
  const Sample& sample = At(frame);
  if (!sample.tapeIn) return std::nullopt;
  return sample.timeCode;
}

bool TapeSource::DropFrame() const {
  std::lock_guard lock(m_mutex);
  (void)At(0);
  return m_dropFrame;
}

}  // namespace qv::board
