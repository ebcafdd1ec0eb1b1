#pragma once
// What the elementary streams use of the program-stream multiplexer while they size packets for its packs.

#include <cstdint>

#include "stream/es/SPSParams.h"

namespace qv::stream {

/// The multiplexer implements it; every call returns 0 or a negative status.
class PSMuxPort {
 public:
  virtual ~PSMuxPort() = default;
  /// Copies the multiplexer's parameter record.
  [[nodiscard]] virtual int32_t GetPSParams(SPSParams* out) = 0;
  /// Appends the complete size of one picture to the multiplexer's picture-size ring.
  [[nodiscard]] virtual int32_t PushVideoPictureSize(uint32_t size) = 0;
  [[nodiscard]] virtual int32_t SetTotalVideoFrame(uint32_t frames) = 0;
  [[nodiscard]] virtual int32_t AddUsedVideoBufferSize(uint32_t size) = 0;
};

}  // namespace qv::stream
