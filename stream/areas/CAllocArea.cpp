#include "stream/areas/CAllocArea.h"

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>

#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kPooledSize = 2048;   // a pack: the size of nearly every area of a multiplex
#if defined(__SANITIZE_ADDRESS__)
constexpr uint32_t kPoolKeep = 0;  // the address sanitizer must see every free to catch a use after it
#else
constexpr uint32_t kPoolKeep = 4096;  // free blocks kept at most (8 MiB)
#endif

/// Free blocks of one size, each holding the link to the next.
template <std::size_t kSize, uint32_t kKeep>
class BlockPool {
  static_assert(kSize >= sizeof(void*));

 public:
  void* Take() noexcept {
    {
      std::lock_guard lock(m_lock);
      if (Block* block = m_free) {
        m_free = block->next;
        --m_count;
        return block;
      }
    }
    return ::operator new(kSize, std::nothrow);
  }
  void Give(void* data) noexcept {
    {
      std::lock_guard lock(m_lock);
      if (m_count < kKeep) {
        m_free = new (data) Block{m_free};
        ++m_count;
        return;
      }
    }
    ::operator delete(data);
  }

 private:
  struct Block {
    Block* next;
  };
  std::mutex m_lock;
  Block* m_free = nullptr;
  uint32_t m_count = 0;
};

using BufferPool = BlockPool<kPooledSize, kPoolKeep>;
using ObjectPool = BlockPool<sizeof(CAllocArea), kPoolKeep>;

// Never destroyed: areas may still be deleted while the process exits.
BufferPool& Pool() {
  static BufferPool* pool = new BufferPool;
  return *pool;
}
ObjectPool& Objects() {
  static ObjectPool* pool = new ObjectPool;
  return *pool;
}

std::atomic<bool> g_failureWithSize{false};

}  // namespace

void qv::stream::SetAllocAreaFailureWithSize(bool withSize) { g_failureWithSize = withSize; }

void* CAllocArea::operator new(std::size_t size) {
  void* p = size == sizeof(CAllocArea) ? Objects().Take() : ::operator new(size, std::nothrow);
  if (!p) throw std::bad_alloc();
  return p;
}

void* CAllocArea::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  return size == sizeof(CAllocArea) ? Objects().Take() : ::operator new(size, std::nothrow);
}

void CAllocArea::operator delete(void* p, std::size_t size) noexcept {
  if (!p) return;
  if (size == sizeof(CAllocArea))
    Objects().Give(p);
  else
    ::operator delete(p);
}

int32_t CAllocArea::Open(uint32_t size) {
  if (m_pBuffer) return LogError(kErrAllocAreaOpenTwice, "Open twice CAllocArea\n");
  if (size <= kPooledSize) {
    // One byte at least, so that an empty area still counts as allocated: the pool's blocks have them.
    m_pBuffer = static_cast<uint8_t*>(Pool().Take());
    m_udwCapacity = kPooledSize;
  } else {
    m_pBuffer = new (std::nothrow) uint8_t[size];
    m_udwCapacity = size;
  }
  if (!m_pBuffer) {
    if (g_failureWithSize) return LogError(kErrAllocAreaAlloc, "Cannot Alloc CAllocArea [size : %d] \n", size);
    return LogError(kErrAllocAreaAlloc, "Alloc CAllocArea\n");
  }
  m_udwSize = size;
  return 0;
}

void CAllocArea::Close() {
  if (m_pBuffer) {
    if (m_udwCapacity == kPooledSize)
      Pool().Give(m_pBuffer);
    else
      delete[] m_pBuffer;
  }
  m_pBuffer = nullptr;
  m_udwCapacity = 0;
  m_udwSize = 0;
}

int32_t CAllocArea::Register(uint32_t* count) {
  *count = 0;
  if (!m_pBuffer) return LogError(kErrAllocAreaRegister, "Not Initialized yet! CAllocArea\n");
  *count = 1;
  return 0;
}

int32_t CAllocArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  *data = nullptr;
  *size = 0;
  if (!m_pBuffer) return LogError(kErrAllocAreaIndexNoBuffer, "Not Initialized yet! CAllocArea\n");
  if (i != 0) return LogError(kErrAllocAreaIndexRange, "Out of index range CAllocArea\n");
  *data = m_pBuffer;
  *size = m_udwSize;
  return 0;
}

int32_t CAllocArea::SetSize(uint32_t n) {
  if (!m_pBuffer) return LogError(kErrAllocAreaSetSizeNoBuffer, "Not Initialized yet! CAllocArea\n");
  if (n > m_udwSize) return LogError(kErrAllocAreaSetSizeBigger, "Can not change big size CAllocArea\n");
  m_udwSize = n;
  return 0;
}

int32_t CAllocArea::Copy(CPluralArea* source) {
  if (!m_pBuffer) return LogError(kErrAllocAreaCopyNoBuffer, "Not Initialized yet! CAllocArea\n");
  uint32_t count = 0;
  if (int32_t status = source->Register(&count); status != 0) return status;
  uint32_t copied = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t status = source->Index(i, &data, &size); status != 0) return status;
    if (size > m_udwSize - copied) return kErrAllocAreaCopyNoRoom;
    if (size) std::memcpy(m_pBuffer + copied, data, size);
    copied += size;
  }
  m_udwSize = copied;
  return 0;
}
