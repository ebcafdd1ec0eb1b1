#include "plexora/GatheringQueue.h"

#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include "stream/areas/CAllocArea.h"
#include "stream/areas/CPluralArea.h"

namespace qv::plexora {

/// Buffers of written chunks, kept for the next ones: a fresh buffer costs a page fault every 4 KiB on its first
/// filling. The file-output thread gives them back; the pool lives as long as the queue or a chunk holds it.
class GatheringQueue::Pool {
 public:
  explicit Pool(uint32_t bytes) : m_bytes(bytes) {}
  std::unique_ptr<uint8_t[]> Take() {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_free.empty()) {
        std::unique_ptr<uint8_t[]> buffer = std::move(m_free.back());
        m_free.pop_back();
        return buffer;
      }
    }
    return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[m_bytes]);
  }
  void Give(std::unique_ptr<uint8_t[]> buffer) {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_free.size() < kKept) m_free.push_back(std::move(buffer));
  }

 private:
  static constexpr size_t kKept = 8;  // more than the FIFO's bound holds, with one being filled and one written
  const uint32_t m_bytes;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<uint8_t[]>> m_free;
};

/// A chunk's buffer handed to the FIFO as it is, with the count of bytes gathered in it.
class GatheringQueue::Chunk : public CPluralArea {
 public:
  explicit Chunk(std::shared_ptr<Pool> pool) : m_pPool(std::move(pool)), m_data(m_pPool->Take()) {}
  ~Chunk() override {
    if (m_data) m_pPool->Give(std::move(m_data));
  }
  bool IsValid() const { return m_data != nullptr; }
  uint8_t* Data() { return m_data.get(); }
  void SetSize(uint32_t size) { m_size = size; }

  int32_t Register(uint32_t* count) override {
    *count = 1;
    return 0;
  }
  int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override {
    *data = i == 0 ? m_data.get() : nullptr;
    *size = i == 0 ? m_size : 0;
    return i == 0 ? 0 : kErrAllocAreaIndexRange;
  }

 private:
  std::shared_ptr<Pool> m_pPool;
  std::unique_ptr<uint8_t[]> m_data;
  uint32_t m_size = 0;
};

GatheringQueue::GatheringQueue(qv::stream::OutputRequestQueue* inner, uint32_t chunkBytes)
    : m_pInner(inner), m_chunkBytes(chunkBytes ? chunkBytes : 1) {}

GatheringQueue::~GatheringQueue() = default;

int32_t GatheringQueue::Flush() {
  if (m_used == 0) return 0;
  m_pChunk->SetSize(m_used);
  if (int32_t rc = m_pInner->Add(m_pStream, m_pChunk.get(), 0); rc != 0) return rc;
  m_pChunk.release();  // the inner queue's now; the next write starts a new one
  m_used = 0;
  return 0;
}

int32_t GatheringQueue::Add(CStream* stream, CPluralArea* area, uint16_t attribute) {
  if (attribute != 0) {
    if (int32_t rc = Flush(); rc != 0) return rc;
    return m_pInner->Add(stream, area, attribute);
  }
  uint32_t count = 0;
  if (int32_t rc = area->Register(&count); rc != 0) return rc;
  uint64_t total = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t rc = area->Index(i, &data, &size); rc != 0) return rc;
    total += size;
  }
  if (stream != m_pStream || m_used + total > m_chunkBytes) {
    if (int32_t rc = Flush(); rc != 0) return rc;
  }
  if (total > m_chunkBytes) return m_pInner->Add(stream, area, 0);
  if (!m_pPool) {
    m_pPool = std::shared_ptr<Pool>(new (std::nothrow) Pool(m_chunkBytes));
    if (!m_pPool) return kErrAllocAreaAlloc;
  }
  if (!m_pChunk) {
    auto chunk = std::unique_ptr<Chunk>(new (std::nothrow) Chunk(m_pPool));
    if (!chunk || !chunk->IsValid()) return kErrAllocAreaAlloc;
    m_pChunk = std::move(chunk);
  }
  uint8_t* out = m_pChunk->Data();
  m_pStream = stream;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    (void)area->Index(i, &data, &size);  // read once above
    std::memcpy(out + m_used, data, size);
    m_used += size;
  }
  delete area;
  return 0;
}

}  // namespace qv::plexora
