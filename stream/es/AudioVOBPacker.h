#pragma once
// What an audio elementary stream asks of its packer: one PES packet a call, for a DVD pack or a pack of the
// program-stream multiplexer.

#include <cstdint>

class CAVStream;
class CAudioVOB_PES;

namespace qv::stream {

class PSMuxPort;

/// The AC-3, MPEG-1 audio and LPCM packers. A packer keeps the clock and the piece of a frame carried from one
/// packet into the next, so its stream makes it once the first header has passed and drops it at the end.
class AudioVOBPacker {
 public:
  virtual ~AudioVOBPacker() = default;

  /// Cuts one packet from `es` into `pes`: with `mux` null a 2034-byte DVD packet, else one sized for a pack of
  /// that multiplexer. `bytesPerFrame` and `samplesPerFrame` are the stream's frame. Nothing read yet gives 0
  /// and an empty record; `*isEnd` tells whether the input is over.
  [[nodiscard]] virtual int32_t ReadPES(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, PSMuxPort* mux,
                                        uint32_t bytesPerFrame, uint32_t samplesPerFrame) = 0;
};

}  // namespace qv::stream
