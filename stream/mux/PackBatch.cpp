#include "stream/mux/PackBatch.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "stream/CAVStream.h"
#include "stream/areas/CAllocArea.h"
#include "stream/areas/CPluralArea.h"
#include "stream/log/LogError.h"

namespace qv::stream {

/// The free buffers of one capacity. Shared by the batch and the batches on their way to the output: the last
/// of them frees it. Batches are deleted on the file-output thread, so it locks.
class PackBatch::Pool {
 public:
  explicit Pool(uint32_t bytes) : m_bytes(bytes) {}
  uint32_t Bytes() const { return m_bytes; }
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
  static constexpr size_t kKept = 8;  // more than the output FIFO lets wait, with one being filled
  const uint32_t m_bytes;
  std::mutex m_mutex;
  std::vector<std::unique_ptr<uint8_t[]>> m_free;
};

/// One request's bytes: a pool buffer, handed back when the output deletes the area.
class PackBatch::Batch : public CPluralArea {
 public:
  explicit Batch(std::shared_ptr<Pool> pool) : m_pPool(std::move(pool)), m_data(m_pPool->Take()) {}
  ~Batch() override {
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

int32_t WriteCopy(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode, const char* failText) {
  std::unique_ptr<CAllocArea> area(new (std::nothrow) CAllocArea);
  if (!area || area->Open(size) < 0) return LogError(allocCode, failText);
  uint8_t* dst = nullptr;
  uint32_t room = 0;
  int32_t status = area->Index(0, &dst, &room);
  if (status < 0) return LogError(status, failText);
  std::memcpy(dst, data, size);
  status = stream->Write(area.get(), 0);
  if (status < 0) return LogError(status, failText);
  area.release();  // the stream or the queue owns it now
  return 0;
}

PackBatch::PackBatch() = default;
PackBatch::~PackBatch() = default;

void PackBatch::SetCapacity(uint32_t bytes) {
  m_udwCapacity = bytes;
  if (m_pPool && m_pPool->Bytes() != bytes) m_pPool.reset();
}

void PackBatch::Drop() {
  m_pBatch.reset();
  m_udwUsed = 0;
}

uint8_t* PackBatch::Room() {
  if (!m_pBatch) {
    if (!m_pPool) m_pPool = std::shared_ptr<Pool>(new (std::nothrow) Pool(m_udwCapacity));
    if (!m_pPool) return nullptr;
    auto batch = std::unique_ptr<Batch>(new (std::nothrow) Batch(m_pPool));
    if (!batch || !batch->IsValid()) return nullptr;
    m_pBatch = std::move(batch);
    m_udwUsed = 0;
  }
  return m_pBatch->Data();
}

int32_t PackBatch::Grow(CAVStream* stream, uint32_t size, const char* failText) {
  m_udwUsed += size;
  if (m_udwUsed < m_udwCapacity) return 0;
  if (int32_t status = Flush(stream); status < 0) return LogError(status, failText);
  return 0;
}

int32_t PackBatch::Append(CAVStream* stream, const uint8_t* data, uint32_t size, int32_t allocCode,
                          const char* failText) {
  if (!IsOn()) return WriteCopy(stream, data, size, allocCode, failText);
  while (size > 0) {
    uint8_t* at = Room();
    if (!at) {
      Drop();
      return LogError(allocCode, failText);
    }
    const uint32_t n = std::min(size, m_udwCapacity - m_udwUsed);
    std::memcpy(at + m_udwUsed, data, n);
    data += n;
    size -= n;
    if (int32_t status = Grow(stream, n, failText); status < 0) return status;
  }
  return 0;
}

int32_t PackBatch::AppendArea(CAVStream* stream, CPluralArea* area, int32_t allocCode, const char* failText) {
  std::unique_ptr<CPluralArea> owned(area);
  uint32_t count = 0;
  int32_t status = area->Register(&count);
  for (uint32_t i = 0; status == 0 && i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    status = area->Index(i, &data, &size);
    if (status == 0 && size) {
      if (int32_t appended = Append(stream, data, size, allocCode, failText); appended < 0) return appended;
    }
  }
  return status < 0 ? LogError(status, failText) : 0;
}

int32_t PackBatch::Flush(CAVStream* stream) {
  if (!m_pBatch) return 0;
  std::unique_ptr<Batch> batch = std::move(m_pBatch);
  const uint32_t used = m_udwUsed;
  Drop();
  if (used == 0) return 0;
  batch->SetSize(used);
  if (int32_t status = stream->Write(batch.get(), 0); status < 0) return status;
  batch.release();  // the stream or the queue owns it now
  return 0;
}

}  // namespace qv::stream
