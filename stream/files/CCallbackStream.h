#pragma once
// The output stream of output type 1: every piece written goes to the application's output callback, together
// with the encoder object's handle and the stream type, so one callback can serve all outputs of a job.

#include <cstdint>

#include "QvOutput.h"
#include "stream/CStream.h"

enum CallbackStreamStatus : int32_t {
  kErrCallbackReadNotInit = -31215,
  kErrCallbackUnreadNotInit = -31216,
  kErrCallbackWriteNotInit = -31217,
  kErrCallbackWriteRegister = -31218,
  kErrCallbackSeekNotInit = -31219,
  kErrCallbackTellNotInit = -31220,
  kErrCallbackSetEndOfFileNotInit = -31221,
  kErrCallbackFlushNotInit = -31222,
  kErrCallbackGetStreamSizeNotInit = -31223,
  kErrCallbackSwapOddSize = -31224,
};

/// Open while its handle is not null. Writes arrive on the file-output thread, one at a time; no lock.
/// Read, Unread, Seek, SetEndOfFile and Flush do nothing on an open stream (their outputs untouched) and
/// Tell gives 0; the stream's size is the sum of the byte counts passed.
class CCallbackStream : public CStream {
 public:
  CCallbackStream() = default;
  ~CCallbackStream() override { Close(); }

  /// Stores the three and zeroes the byte count; a null handle leaves the stream closed. Returns 0.
  int32_t Open(HEOBJ handle, qvOutputCallback callback, uint16_t streamType);
  int32_t Close() override;

  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  [[nodiscard]] int32_t Unread(CPluralArea* area, uint32_t keep) override;
  /// Passes each piece in order (bytes of each 16-bit word swapped in place with kStreamWriteSwapBytes), then
  /// deletes the area and returns the last callback result (0 without pieces). A negative callback result is
  /// returned at once: no further piece is passed and the area stays the caller's.
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  [[nodiscard]] int32_t Seek(uint32_t method, uint32_t pos[2]) override;
  [[nodiscard]] int32_t Tell(uint32_t pos[2]) override;
  [[nodiscard]] int32_t SetEndOfFile() override;
  [[nodiscard]] int32_t Flush() override;
  [[nodiscard]] int32_t GetStreamSize(uint32_t size[2]) override;

  bool IsOpen() const { return m_hObj != nullptr; }

 private:
  HEOBJ m_hObj = nullptr;
  qvOutputCallback m_pCallback = nullptr;
  uint16_t m_fuwStreamType = 0;
  uint64_t m_udwBytesWritten = 0;
};
