#pragma once
// Named shared memory: a block of bytes that the processes of one user reach by name, with the semantics of
// Windows' named file mappings backed by the paging file. The block lives while any process holds it; when the
// last holder closes it or dies, it vanishes, and the next creator starts afresh with zeroed bytes.
//
// Names share one namespace with NamedMutex, as on Windows: a mutex and a mapping cannot carry the same name.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/sys/UniqueFd.h"

namespace qv::sys {

class NamedMutex;

/// One process's hold on a named block, mapped for reading and writing. The object may be used by several
/// threads; the bytes themselves are the callers' to guard (Lock() or atomics).
class SharedMemory {
 public:
  /// Fills a new block before any other process can see it. Returns false (with the last error set) to give
  /// up the creation. It must not create or open the same name again.
  using Initializer = std::function<bool(void* data, size_t size)>;

  /// Creates the block `name` of `size` bytes, or opens it when a live process holds it already.
  /// *alreadyExisted (may be null) tells which; the last error is then kErrorAlreadyExists, else kErrorSuccess.
  /// A new block is zero-filled and then passed to `init`, if given. An existing block larger than `size` is
  /// used whole (Size() tells); a smaller one fails with kErrorInvalidParameter, as does a size of 0.
  /// Null on failure, with the last error set.
  [[nodiscard]] static std::unique_ptr<SharedMemory> Create(const std::string& name, size_t size,
                                                            bool* alreadyExisted, const Initializer& init = {});

  /// Opens a block some live process holds; null with kErrorFileNotFound when there is none. `size` 0 maps the
  /// whole block; a size beyond the block fails with kErrorInvalidParameter.
  [[nodiscard]] static std::unique_ptr<SharedMemory> Open(const std::string& name, size_t size);

  /// Unmaps and gives up this process's hold; the last holder's close makes the block vanish.
  ~SharedMemory();
  SharedMemory(const SharedMemory&) = delete;
  SharedMemory& operator=(const SharedMemory&) = delete;

  void* Data() { return m_data; }
  const void* Data() const { return m_data; }
  size_t Size() const { return m_size; }

  /// The block's own lock, shared by every process that holds it, for initialising and updating the record.
  /// Not recursive. A holder that died with it is treated as having released it.
  void Lock();
  void Unlock();

  /// Holds Lock() for its lifetime.
  class ScopedLock {
   public:
    explicit ScopedLock(SharedMemory& memory) : m_memory(memory) { m_memory.Lock(); }
    ~ScopedLock() { m_memory.Unlock(); }
    ScopedLock(const ScopedLock&) = delete;
    ScopedLock& operator=(const ScopedLock&) = delete;

   private:
    SharedMemory& m_memory;
  };

 private:
  friend class NamedMutex;

  // What a name stands for; opening a name as the other kind fails with kErrorInvalidHandle.
  enum class Kind : uint32_t { kMapping = 1, kMutex = 2 };

  [[nodiscard]] static std::unique_ptr<SharedMemory> Attach(Kind kind, const std::string& name, size_t size,
                                                            bool create, bool* alreadyExisted,
                                                            const Initializer& init);

  SharedMemory(UniqueFd fd, void* base, size_t mapLength, size_t size, std::string path, std::string lockPath);

  UniqueFd m_fd;       // the block's file; a shared flock on it marks this process as a holder
  void* m_base;        // the mapping: a header, then the caller's bytes
  size_t m_mapLength;
  void* m_data;
  size_t m_size;
  std::string m_path;
  std::string m_lockPath;  // serialises creation, opening and the last close
};

}  // namespace qv::sys
