#pragma once
// Presentation times of MPEG-2 pictures from the display order of their GOP: how many frame periods after its
// decoding time each picture is shown, the value the board writes as a picture header's TSdistance.

#include <cstdint>
#include <span>
#include <vector>

namespace qv::stream {

/// Places runs of pictures (normally one GOP each) on one time line. Within a run, pictures are decoded one
/// frame period apart and shown in the order of their temporal references, one period apart, starting `Delay()`
/// periods after the run's first decoding time. The delay is the stream's reordering: 1 once a picture has been
/// shown before one decoded earlier (B pictures), 0 while none has (I and P pictures alone are shown as they are
/// decoded). It never goes back, so a run without B pictures after runs with them keeps one period of delay and
/// no two pictures share a presentation time. Gaps in the temporal references (pictures cut out) close up.
///
/// A board's stream of open GOPs with two B pictures (I 2, B 0, B 1, P 5, ...) gets the board's own distances:
/// 3, 0, 0, 3, ... Used by the one thread that reads the stream.
class DisplayOrder {
 public:
  /// The most periods a picture header's two TSdistance bits carry.
  static constexpr uint32_t kMaxDistance = 3;

  /// The distances of one run, given its temporal references in decoding order. Temporal references count
  /// modulo 1024 from the run's first picture. False, with `*distances` unchanged, when a picture would be shown
  /// more than kMaxDistance periods after its decoding.
  [[nodiscard]] bool Place(std::span<const uint16_t> temporalReferences, std::vector<uint8_t>* distances);

  /// The reordering delay so far, in frame periods: 0 or 1. After the first run it is the distance from the
  /// stream's first decoding time to its first presentation time.
  uint32_t Delay() const { return m_delay; }
  /// Forgets every run.
  void Reset() { m_delay = 0; }

 private:
  uint32_t m_delay = 0;
};

}  // namespace qv::stream
