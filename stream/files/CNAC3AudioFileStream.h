#pragma once
// The reader of a file-multiplex job's AC-3 audio file.

#include <cstdint>

#include "stream/files/AudioFileReaderStatus.h"
#include "stream/files/CNSyncFrameFileStream.h"

/// Whole AC-3 syncframes of a 48 kHz file.
class CNAC3AudioFileStream : public qv::stream::CNSyncFrameFileStream {
 public:
  CNAC3AudioFileStream() = default;
  ~CNAC3AudioFileStream() override = default;

  /// Syncframe size in bytes at 48 kHz (ATSC A/52 Table 5.18) for frmsizecod 0-37.
  static int16_t FrameBytes(uint32_t frmsizecod);

 protected:
  [[nodiscard]] int32_t Prepare() override;
  bool IsPlainSync(uint8_t a, uint8_t b) const override { return a == 0x0B && b == 0x77; }
  bool IsSwappedSync(uint8_t a, uint8_t b) const override { return a == 0x77 && b == 0x0B; }
  int32_t NullFrameCode() const override { return kErrAC3ReaderNullFrame; }
  /// A sync word begins a frame only as CheckAC3Frame says.
  [[nodiscard]] int32_t ConfirmSync(uint64_t at, SyncKind kind, bool* confirmed) override;

 private:
  bool m_frameFound = false;  // a whole frame has been confirmed in this file
};
