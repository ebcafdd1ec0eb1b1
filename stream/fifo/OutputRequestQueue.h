#pragma once
// What a wrapper stream needs of the output-request FIFO: somewhere to queue a write for the file-output thread.

#include <cstdint>

class CPluralArea;
class CStream;

namespace qv::stream {

/// A queue of writes performed later, in order, on another thread (the output-request FIFO).
class OutputRequestQueue {
 public:
  virtual ~OutputRequestQueue() = default;

  /// Appends the request {stream, area, attribute}. From a successful return on the queue owns the area: its
  /// worker calls stream->Write(area, attribute), or deletes the area when the request is discarded. On
  /// failure the area stays the caller's.
  [[nodiscard]] virtual int32_t Add(CStream* stream, CPluralArea* area, uint16_t attribute) = 0;
};

}  // namespace qv::stream
