#pragma once
// Counting audio frames across PES packets whose payload does not end on a frame boundary.

#include <cstdint>

namespace qv::stream {

/// Frames begun in `bytes` of payload after the `*carried` bytes that finish the previous packet's last frame;
/// `*carried` becomes what this packet's last frame leaves for the next one. Payload shorter than the carried
/// piece (only at the input's end) begins nothing and leaves the rest of the piece carried.
inline uint32_t CountBegunFrames(uint32_t bytes, uint32_t bytesPerFrame, uint32_t* carried) {
  if (bytes < *carried) {
    *carried -= bytes;
    return 0;
  }
  const uint32_t whole = (bytes - *carried) / bytesPerFrame;
  const uint32_t rest = (bytes - *carried) % bytesPerFrame;
  *carried = rest > 0 ? bytesPerFrame - rest : 0;
  return rest > 0 ? whole + 1 : whole;
}

}  // namespace qv::stream
