#include "platform/sys/SharedMemory.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cassert>
#include <cerrno>
#include <cstring>
#include <new>
#include <utility>

#include "platform/sys/LastError.h"
#include "platform/sys/OpenLockFile.h"
#include "platform/sys/Paths.h"
#include "platform/sys/RetryAfterSignal.h"

namespace qv::sys {
namespace {

// A block's file starts with this header; the caller's bytes follow it.
struct alignas(64) BlockHeader {
  uint32_t magic;
  uint32_t kind;
  uint64_t size;
  pthread_mutex_t lock;  // robust and process-shared: Lock()/Unlock()
};
constexpr uint32_t kBlockMagic = 0x4B4C4251;  // "QBLK"
constexpr size_t kHeaderSize = sizeof(BlockHeader);
static_assert(kHeaderSize == 64, "the caller's bytes start 64 bytes in");

// Keeps names flat and unambiguous as file names: every byte outside [A-Za-z0-9._-] becomes %XX.
std::string EscapeName(const std::string& name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : name) {
    bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' ||
                 c == '_' || c == '-';
    if (plain) {
      out.push_back(static_cast<char>(c));
    } else {
      out.push_back('%');
      out.push_back(kHex[c >> 4]);
      out.push_back(kHex[c & 15]);
    }
  }
  return out;
}

bool InitBlockLock(pthread_mutex_t* m) {
  pthread_mutexattr_t attr;
  if (int rc = pthread_mutexattr_init(&attr); rc != 0) {
    SetLastErrorFromErrno(rc);
    return false;
  }
  int rc = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED);
  if (rc == 0) rc = pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST);
  if (rc == 0) rc = pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_ERRORCHECK);
  if (rc == 0) rc = pthread_mutex_init(m, &attr);
  pthread_mutexattr_destroy(&attr);
  if (rc != 0) SetLastErrorFromErrno(rc);
  return rc == 0;
}

BlockHeader* HeaderOf(void* base) { return static_cast<BlockHeader*>(base); }

}  // namespace

std::unique_ptr<SharedMemory> SharedMemory::Create(const std::string& name, size_t size, bool* alreadyExisted,
                                                   const Initializer& init) {
  return Attach(Kind::kMapping, name, size, true, alreadyExisted, init);
}

std::unique_ptr<SharedMemory> SharedMemory::Open(const std::string& name, size_t size) {
  return Attach(Kind::kMapping, name, size, false, nullptr, {});
}

std::unique_ptr<SharedMemory> SharedMemory::Attach(Kind kind, const std::string& name, size_t size, bool create,
                                                   bool* alreadyExisted, const Initializer& init) {
  if (alreadyExisted) *alreadyExisted = false;
  if (create && size == 0) {
    SetLastError(kErrorInvalidParameter);
    return nullptr;
  }
  std::string escaped = EscapeName(name);
  // ".lock" is the longest suffix a block's files carry.
  if (name.empty() || escaped.size() + sizeof("obj-.lock") > NAME_MAX) {
    SetLastError(kErrorInvalidName);
    return nullptr;
  }
  std::string path = RuntimeDir() + "/obj-" + escaped;
  std::string lockPath = path + ".lock";

  // Every creation, opening and last close runs under this lock, so "does anyone hold the block?" cannot change
  // while we look. The file is never removed: removing a lock file races with its next user.
  UniqueFd initLock;
  if (const int err = OpenLockFile(lockPath, LOCK_EX, &initLock); err != 0) {
    SetLastErrorFromErrno(err);
    return nullptr;
  }

  UniqueFd fd(RetryAfterSignal(-1, [&] {
    return ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
  }));
  if (!fd) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  // Holders keep a shared lock on the file; getting it exclusively means nobody holds the block, also when
  // its last holders were killed (their locks died with them).
  bool fresh = RetryAfterSignal(-1, ::flock, fd.Get(), LOCK_EX | LOCK_NB) == 0;
  if (!fresh && errno != EWOULDBLOCK) {
    SetLastErrorFromErrno();
    return nullptr;
  }
  if (fresh && !create) {
    ::unlink(path.c_str());  // a leftover of holders that were killed
    SetLastError(kErrorFileNotFound);
    return nullptr;
  }

  void* base = MAP_FAILED;
  size_t mapLength = 0;
  if (fresh) {
    mapLength = kHeaderSize + size;
    // Truncating first drops whatever an earlier generation left, so the new block reads as zeros.
    if (::ftruncate(fd.Get(), 0) != 0 || ::ftruncate(fd.Get(), static_cast<off_t>(mapLength)) != 0) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    base = ::mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (base == MAP_FAILED) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    BlockHeader* header = HeaderOf(base);
    header->kind = static_cast<uint32_t>(kind);
    header->size = size;
    SetLastError(kErrorSuccess);
    bool ok = InitBlockLock(&header->lock);
    if (ok && init) {
      ok = init(static_cast<char*>(base) + kHeaderSize, size);
      if (!ok && GetLastError() == kErrorSuccess) SetLastError(kErrorInvalidFunction);
    }
    if (!ok) {
      // The magic stays unset and our exclusive lock goes with the descriptor: the next creator starts afresh.
      ::munmap(base, mapLength);
      return nullptr;
    }
    header->magic = kBlockMagic;
    // Lock conversion is not atomic, but every exclusive attempt is made under the init lock, which we hold.
    if (RetryAfterSignal(-1, ::flock, fd.Get(), LOCK_SH) != 0) {
      SetLastErrorFromErrno();
      ::munmap(base, mapLength);
      return nullptr;
    }
  } else {
    if (RetryAfterSignal(-1, ::flock, fd.Get(), LOCK_SH) != 0) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    struct stat st{};
    if (::fstat(fd.Get(), &st) != 0) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    if (static_cast<size_t>(st.st_size) < kHeaderSize) {
      SetLastError(kErrorInvalidData);
      return nullptr;
    }
    mapLength = static_cast<size_t>(st.st_size);
    base = ::mmap(nullptr, mapLength, PROT_READ | PROT_WRITE, MAP_SHARED, fd.Get(), 0);
    if (base == MAP_FAILED) {
      SetLastErrorFromErrno();
      return nullptr;
    }
    const BlockHeader* header = HeaderOf(base);
    uint32_t error = kErrorSuccess;
    if (header->magic != kBlockMagic || header->size > mapLength - kHeaderSize) error = kErrorInvalidData;
    else if (header->kind != static_cast<uint32_t>(kind)) error = kErrorInvalidHandle;
    else if (size > header->size) error = kErrorInvalidParameter;
    if (error != kErrorSuccess) {
      ::munmap(base, mapLength);
      SetLastError(error);
      return nullptr;
    }
    size = header->size;
  }

  if (alreadyExisted) *alreadyExisted = !fresh;
  SetLastError(fresh ? kErrorSuccess : kErrorAlreadyExists);
  return std::unique_ptr<SharedMemory>(
      new SharedMemory(std::move(fd), base, mapLength, size, std::move(path), std::move(lockPath)));
}

SharedMemory::SharedMemory(UniqueFd fd, void* base, size_t mapLength, size_t size, std::string path,
                           std::string lockPath)
    : m_fd(std::move(fd)),
      m_base(base),
      m_mapLength(mapLength),
      m_data(static_cast<char*>(base) + kHeaderSize),
      m_size(size),
      m_path(std::move(path)),
      m_lockPath(std::move(lockPath)) {}

SharedMemory::~SharedMemory() {
  ::munmap(m_base, m_mapLength);
  // The last holder removes the file so the runtime directory keeps no dead blocks. Under the init lock nobody
  // can be opening the file in between; if the lock cannot be had, the next creator cleans up instead.
  UniqueFd initLock;
  if (OpenLockFile(m_lockPath, LOCK_EX, &initLock, false) == 0 &&
      RetryAfterSignal(-1, ::flock, m_fd.Get(), LOCK_EX | LOCK_NB) == 0) {
    ::unlink(m_path.c_str());
  }
  (void)m_fd.Close();  // while the init lock is still held
}

void SharedMemory::Lock() {
  pthread_mutex_t* m = &HeaderOf(m_base)->lock;
  int rc = pthread_mutex_lock(m);
  // A holder that died left the record as it was; carry on with it. There is no earlier state to go back to, and
  // the record's users already live with what a process that dies half-way through an update leaves behind.
  if (rc == EOWNERDEAD) rc = pthread_mutex_consistent(m);
  assert(rc == 0 && "SharedMemory::Lock: not recursive");
  (void)rc;
}

void SharedMemory::Unlock() {
  [[maybe_unused]] int rc = pthread_mutex_unlock(&HeaderOf(m_base)->lock);
  assert(rc == 0 && "SharedMemory::Unlock without Lock");
}

}  // namespace qv::sys
