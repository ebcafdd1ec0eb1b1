#pragma once
// The transport-stream multiplexer's AC-3 file reader.

#include <cstdint>

#include "stream/files/CNAC3AudioFileStream.h"

namespace qv::tsmux {

/// 48, 44.1 and 32 kHz, and a frame read for 44.1 kHz, whose frames differ in size. The plain read (48 and
/// 32 kHz) is the stream pipeline's.
class CNAC3AudioFileStream : public ::CNAC3AudioFileStream {
 public:
  CNAC3AudioFileStream() = default;
  ~CNAC3AudioFileStream() override = default;

  /// Whole frames, at most 4096 bytes of them, from at most 8192 bytes read. A last frame that the file cuts
  /// short is dropped with a warning.
  [[nodiscard]] int32_t ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) override;
  /// The stream pipeline's framed read; an empty file gives nothing and the end flag.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;

  /// Syncframe bytes for (fscod 0-2, frmsizecod 0-37); 0 for anything else.
  static uint32_t SyncFrameBytes(uint32_t fscod, uint32_t frmsizecod);

 protected:
  [[nodiscard]] int32_t Prepare() override;
};

}  // namespace qv::tsmux
