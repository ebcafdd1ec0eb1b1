#pragma once
// The reader of a file-multiplex job's MPEG-1 Layer II audio file.

#include <cstdint>

#include "stream/files/AudioFileReaderStatus.h"
#include "stream/files/CNSyncFrameFileStream.h"

/// Whole MPEG-1 Layer II frames of a 48 kHz file.
class CNMPEG1AudioFileStream : public qv::stream::CNSyncFrameFileStream {
 public:
  CNMPEG1AudioFileStream() = default;
  ~CNMPEG1AudioFileStream() override = default;

  /// Frame size in bytes at 48 kHz for bitrate_index 0-14 (0, the free format, has none).
  static int16_t FrameBytes(uint32_t bitrateIndex);

 protected:
  [[nodiscard]] int32_t Prepare() override;
  bool IsPlainSync(uint8_t a, uint8_t b) const override { return a == 0xFF && (b & 0xF0) == 0xF0; }
  bool IsSwappedSync(uint8_t a, uint8_t b) const override { return (a & 0xF0) == 0xF0 && b == 0xFF; }
  int32_t NullFrameCode() const override { return kErrMPEG1ReaderNullFrame; }
  /// A sync word begins a frame when the file holds the whole frame its header sizes; a header that sizes none
  /// is left to the checks that refuse it.
  [[nodiscard]] int32_t ConfirmSync(uint64_t at, SyncKind kind, bool* confirmed) override;
};
