#pragma once
// How the program-stream and VOB multiplexers hand their bytes to the output: a small header copied into an area
// of its own, or whole packs gathered into fewer, larger output requests.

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
/// single writes; only the request boundaries move. Off (capacity 0) every Append is its own request.
class PackBatch {
 public:
  PackBatch();
  ~PackBatch();  // drops bytes not flushed: Flush first
  PackBatch(const PackBatch&) = delete;
  PackBatch& operator=(const PackBatch&) = delete;

  /// Bytes per request; 0 turns batching off. Flush before changing it while bytes are pending.
  void SetCapacity(uint32_t bytes) { m_udwCapacity = bytes; }
  bool IsOn() const { return m_udwCapacity > 0; }
  uint32_t Pending() const { return m_udwUsed; }

  /// Appends `size` bytes, writing each batch through `stream` as it fills. A failed allocation gives
  /// `allocCode`; either failure is logged with `failText`.
  [[nodiscard]] int32_t Append(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode,
                               const char* failText);
  /// Appends every piece of `area` and deletes it; on failure the area is deleted too.
  [[nodiscard]] int32_t AppendArea(CAVStream* stream, CPluralArea* area, int32_t allocCode, const char* failText);
  /// Writes the pending bytes, if any, as one request.
  [[nodiscard]] int32_t Flush(CAVStream* stream);
  /// Forgets the pending bytes.
  void Drop();

 private:
  std::unique_ptr<CAllocArea> m_pArea;
  uint8_t* m_pData = nullptr;
  uint32_t m_udwUsed = 0;
  uint32_t m_udwCapacity = 0;
};

}  // namespace qv::stream
