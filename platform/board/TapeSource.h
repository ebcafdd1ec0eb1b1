#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <optional>

#include "platform/board/LiveSource.h"
#include "platform/board/TestPatternSource.h"
#include "platform/kernel/Clock.h"
#include "platform/mci/TapeRecord.h"

namespace qv::board {

/// The live input of a board wired to the simulated tape deck: at each frame period it reads the tape's record
/// and shows the test picture and tone of the tape's frame then, keyed to the tape's own time code, so that the
/// burnt-in time code and the once-a-second flash follow the tape. While the tape stands its frame is held (and
/// the sound is silent, as a deck's in still); while it is out the picture is black, the sound silent, and the
/// period has no time code. The tape is looked at once per period, the first time anything asks about it, at that
/// period's time on the tape's clock.
class TapeSource final : public LiveSource {
 public:
  /// `clock` gives the steady-clock time the record's reference time is taken on; it must outlive the source.
  TapeSource(uint32_t width, uint32_t height, uint32_t rateNum, uint32_t rateDen, const kernel::Clock& clock);

  void Picture(uint64_t frame, const TimeCode& timeCode, const PictureView& out) override;
  void Sound(uint64_t first, size_t count, int16_t* out) override;
  std::optional<TimeCode> TimeCodeAt(uint64_t frame) const override;
  bool DropFrame() const override;

 private:
  struct Sample {
    bool tapeIn = false;
    bool playing = false;  // at normal speed through the whole period
    TimeCode timeCode;
    uint64_t nominalFrame = 0;  // the time code counted at the tape's frame rate, every label counted
  };
  const Sample& At(uint64_t frame) const;  // under m_mutex
  uint64_t SampleAt(uint64_t period) const { return period * kLiveSampleRate * m_rateDen / m_rateNum; }

  TestPatternSource m_pattern;
  const uint32_t m_rateNum, m_rateDen;
  const kernel::Clock& m_clock;
  mutable std::mutex m_mutex;
  mutable std::map<uint64_t, Sample> m_samples;  // by frame period; the last few
  mutable bool m_dropFrame = false;
  struct Anchor {
    uint64_t frame;
    int64_t time;  // the clock's time when that period was first looked at
  };
  mutable std::optional<Anchor> m_anchor;
};

}  // namespace qv::board
