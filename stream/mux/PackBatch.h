#pragma once
// How the program-stream, VOB and transport-stream multiplexers hand their bytes to the output: a small header
// copied into an area of its own, or whole packs gathered into fewer, larger output requests.

#include <cstdint>
#include <memory>

class CAVStream;
class CAllocArea;
class CPluralArea;

namespace qv::stream {

/// Copies `size` bytes into a new area and writes it through `stream` (which takes it over). A failed
/// allocation gives `allocCode`; either failure is logged with `failText`.
[[nodiscard]] int32_t WriteCopy(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode,
                                const char* failText);

/// Gathers the bytes of consecutive writes into one area per output request, so that the queue's hand-over and
/// the file's write happen once per batch instead of once per piece. The bytes and their order are those of the
/// single writes; only the request boundaries move. Off (capacity 0) every Append is its own request. The
/// batches' buffers come back to the batch once the output has written and deleted them (on whichever thread
/// that happens), so a long multiplex touches the same few pages again instead of fresh ones.
class PackBatch {
 public:
  PackBatch();
  ~PackBatch();  // drops bytes not flushed: Flush first
  PackBatch(const PackBatch&) = delete;
  PackBatch& operator=(const PackBatch&) = delete;

  /// Bytes per request; 0 turns batching off. Flush before changing it while bytes are pending.
  void SetCapacity(uint32_t bytes);
  bool IsOn() const { return m_udwCapacity > 0; }
  uint32_t Pending() const { return m_udwUsed; }

  /// Appends `size` bytes, writing each batch through `stream` as it fills. A failed allocation gives
  /// `allocCode`; either failure is logged with `failText`.
  [[nodiscard]] int32_t Append(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode,
                               const char* failText);
  /// Appends `size` bytes that `fill(uint8_t* at)` writes in place, so they are not copied once more; `size`
  /// must divide the capacity. A non-zero status of `fill` is returned as it is and appends nothing.
  template <typename Fill>
  [[nodiscard]] int32_t AppendFilled(CAVStream* stream, uint32_t size, int32_t allocCode, const char* failText,
                                     Fill fill);
  /// Appends every piece of `area` and deletes it; on failure the area is deleted too.
  [[nodiscard]] int32_t AppendArea(CAVStream* stream, CPluralArea* area, int32_t allocCode, const char* failText);
  /// Writes the pending bytes, if any, as one request.
  [[nodiscard]] int32_t Flush(CAVStream* stream);
  /// Forgets the pending bytes.
  void Drop();

 private:
  class Pool;
  class Batch;
  /// The batch being filled, made when there is none; null when no memory is left.
  uint8_t* Room();
  /// Counts `size` more bytes as gathered and writes the batch once it is full.
  [[nodiscard]] int32_t Grow(CAVStream* stream, uint32_t size, const char* failText);

  std::shared_ptr<Pool> m_pPool;
  std::unique_ptr<Batch> m_pBatch;
  uint32_t m_udwUsed = 0;
  uint32_t m_udwCapacity = 0;
};

template <typename Fill>
int32_t PackBatch::AppendFilled(CAVStream* stream, uint32_t size, int32_t allocCode, const char* failText,
                                Fill fill) {
  if (!IsOn()) {
    uint8_t buffer[2048];
    if (size > sizeof buffer) return allocCode;
    if (int32_t status = fill(buffer); status != 0) return status;
    return WriteCopy(stream, buffer, size, allocCode, failText);
  }
  uint8_t* at = Room();
  if (!at) return allocCode;
  if (int32_t status = fill(at + m_udwUsed); status != 0) return status;
  return Grow(stream, size, failText);
}

}  // namespace qv::stream
