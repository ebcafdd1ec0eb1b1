#pragma once
// Sits between the multiplexer and the output-request FIFO: the multiplexer queues one 188-byte packet per
// write, and queueing each of them (a lock, a wake-up, an allocation, a write call) costs more than making it.
// This queue copies the packets into large chunks and hands the FIFO one chunk at a time.

#include <cstdint>
#include <memory>

#include "stream/fifo/OutputRequestQueue.h"

namespace qv::plexora {

/// Gathers plain writes (attribute 0) to one stream into chunks of `chunkBytes` and adds each full chunk to the
/// inner queue as one request; the bytes and their order are those of the writes. A write with another
/// attribute or to another stream first sends what is gathered and then goes to the inner queue unchanged, as
/// does a write larger than a chunk. Flush sends a partly filled chunk; the owner calls it at the end of the
/// multiplex, before the file-output thread is told to finish. Not thread-safe: one producer.
class GatheringQueue : public qv::stream::OutputRequestQueue {
 public:
  static constexpr uint32_t kDefaultChunkBytes = 256u << 10;

  explicit GatheringQueue(qv::stream::OutputRequestQueue* inner, uint32_t chunkBytes = kDefaultChunkBytes);
  ~GatheringQueue() override;
  GatheringQueue(const GatheringQueue&) = delete;
  GatheringQueue& operator=(const GatheringQueue&) = delete;

  /// Takes the area (deleting it once its bytes are copied) or, on failure, leaves it to the caller with
  /// nothing of it gathered. Fails with the inner queue's status when a chunk cannot be sent, or with the
  /// area's when its pieces cannot be read.
  [[nodiscard]] int32_t Add(CStream* stream, CPluralArea* area, uint16_t attribute) override;
  /// Sends the gathered bytes, if any: 0 or the inner queue's failure (the bytes then stay gathered).
  [[nodiscard]] int32_t Flush();

  /// Bytes gathered and not yet sent.
  uint32_t Pending() const { return m_used; }

 private:
  qv::stream::OutputRequestQueue* m_pInner;
  uint32_t m_chunkBytes;
  CStream* m_pStream = nullptr;  // the stream the gathered bytes are for
  class Pool;
  class Chunk;
  std::shared_ptr<Pool> m_pPool;
  std::unique_ptr<Chunk> m_pChunk;
  uint32_t m_used = 0;
};

}  // namespace qv::plexora
