#include "stream/es/DisplayOrder.h"

#include <algorithm>
#include <numeric>

namespace qv::stream {

bool DisplayOrder::Place(std::span<const uint16_t> temporalReferences, std::vector<uint8_t>* distances) {
  const size_t n = temporalReferences.size();
  // Relative to the run's first picture, so a count that wraps at 1024 inside the run keeps its order.
  std::vector<int32_t> relative(n);
  for (size_t i = 0; i < n; ++i)
    relative[i] = ((int32_t{temporalReferences[i]} - temporalReferences[0] + 512) & 1023) - 512;
  std::vector<uint32_t> byDisplay(n);
  std::iota(byDisplay.begin(), byDisplay.end(), 0u);
  std::stable_sort(byDisplay.begin(), byDisplay.end(),
                   [&](uint32_t a, uint32_t b) { return relative[a] < relative[b]; });
  std::vector<uint32_t> rank(n);
  for (uint32_t r = 0; r < n; ++r) rank[byDisplay[r]] = r;

  // A picture shown k places before its place in decoding order needs k periods of delay; in MPEG-2 video only
  // the B pictures after a reference picture are, by one place.
  uint32_t delay = m_delay;
  for (size_t i = 0; i < n; ++i)
    if (i > rank[i]) delay = std::max<uint32_t>(delay, static_cast<uint32_t>(i - rank[i]));
  std::vector<uint8_t> placed(n);
  for (size_t i = 0; i < n; ++i) {
    const uint32_t distance = delay + rank[i] - static_cast<uint32_t>(i);  // never below 0: see above
    if (distance > kMaxDistance) return false;
    placed[i] = static_cast<uint8_t>(distance);
  }
  m_delay = delay;
  *distances = std::move(placed);
  return true;
}

}  // namespace qv::stream
