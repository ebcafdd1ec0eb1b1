#pragma once
// Steps the DVD audio packers share once they have cut a packet: the trace of a private-stream header and the
// hand-over of header and payload to the PES record.

#include <cstdint>

class CAudioVOB_PES;
class CPluralArea;

namespace qv::stream {

/// Traces a private_stream_1 PES header of `size` bytes field by field: the fixed part, the PTS and extension
/// when flagged, the stuffing, then the sub-stream id, frame count and first-access-unit pointer that begin the
/// last `privateBytes` bytes (4 for AC-3; LPCM's 7 go on with fields of its own, which its packer traces).
void TracePrivateStreamHeader(const uint8_t* header, uint32_t size, uint32_t privateBytes);

/// Puts `header` and `payload` with `stuffing` bytes into a new PES area and hands it to `pes` with the packet's
/// samples, frames and PTS. Takes `payload` in every case: on failure it is deleted and `allocCode` (no area) or the
/// area's code is returned.
[[nodiscard]] int32_t HandOverAudioPES(CAudioVOB_PES* pes, const uint8_t* header, uint32_t headerSize,
                                       CPluralArea* payload, uint32_t stuffing, uint32_t samples, uint32_t frames,
                                       uint32_t pts, int32_t allocCode);

}  // namespace qv::stream
