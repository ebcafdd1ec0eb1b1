#pragma once
// The transport-stream multiplexer's MPEG-1 audio file reader.

#include <cstdint>

#include "stream/files/CNMPEG1AudioFileStream.h"

namespace qv::tsmux {

/// 48, 44.1 and 32 kHz, and frames measured by the next sync word, so a frame with a padding slot comes whole: the
/// one-frame read (44.1 kHz) and the plain read (48 and 32 kHz) measure each frame before they read it.
class CNMPEG1AudioFileStream : public ::CNMPEG1AudioFileStream {
 public:
  CNMPEG1AudioFileStream() = default;
  ~CNMPEG1AudioFileStream() override = default;

  /// Exactly one frame; nothing once the file has ended (then `*end` is 1).
  [[nodiscard]] int32_t ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) override;
  /// The stream pipeline's framed read; an empty file gives nothing and the end flag.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  /// The size of the frame at the next sync word, the position left at that sync word; 0 when the bytes left
  /// hold none.
  [[nodiscard]] int32_t MeasureFrame(uint32_t* size, uint32_t* end);

 protected:
  [[nodiscard]] int32_t Prepare() override;
  [[nodiscard]] int32_t FrameSizeHere(uint32_t* size) override;
};

}  // namespace qv::tsmux
