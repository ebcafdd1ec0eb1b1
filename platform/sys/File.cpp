#include "platform/sys/File.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

#include "platform/sys/LastError.h"
#include "platform/sys/Paths.h"
#include "platform/sys/RetryAfterSignal.h"
#include "platform/sys/UniqueFd.h"
#include "platform/sys/WinPath.h"

namespace qv::sys {
namespace {

constexpr uint32_t kReadBits = GENERIC_READ | GENERIC_ALL | FILE_READ_DATA;
constexpr uint32_t kPositionedWriteBits = GENERIC_WRITE | GENERIC_ALL | FILE_WRITE_DATA;
constexpr uint32_t kWriteBits = kPositionedWriteBits | FILE_APPEND_DATA;

/// One open file or pipe. The descriptor closes with the last reference, so a call still running on a handle
/// that another thread closes keeps a valid descriptor.
struct OpenFile {
  UniqueFd fd;
  bool canRead = false;
  bool canWrite = false;
  bool isPipe = false;
  dev_t dev = 0;
  ino_t ino = 0;
  uint32_t share = 0;
};

/// The process's handles, and through them the share modes of its open files.
class HandleTable {
 public:
  static HandleTable& Get() {
    static HandleTable table;
    return table;
  }

  std::shared_ptr<OpenFile> Find(FileHandle h) {
    std::lock_guard lock(m_mutex);
    auto it = m_handles.find(h);
    return it == m_handles.end() ? nullptr : it->second;
  }

  bool Remove(FileHandle h) {
    std::lock_guard lock(m_mutex);
    return m_handles.erase(h) != 0;
  }

  // Admits a newly opened file when its access and share agree with every handle already open on the same file
  // here, and (for "not shared" opens) in other processes. Returns its handle, or kInvalidHandleValue for a
  // sharing violation.
  FileHandle AddFile(std::shared_ptr<OpenFile> file) {
    std::lock_guard lock(m_mutex);
    for (const auto& [h, other] : m_handles) {
      if (other->isPipe || other->dev != file->dev || other->ino != file->ino) continue;
      if (Conflicts(*other, *file) || Conflicts(*file, *other)) return kInvalidHandleValue;
    }
    if (file->canRead || file->canWrite) {
      int op = (file->share == 0 ? LOCK_EX : LOCK_SH) | LOCK_NB;
      if (RetryAfterSignal(-1, ::flock, file->fd.Get(), op) != 0) return kInvalidHandleValue;
    }
    return Insert(std::move(file));
  }

  FileHandle AddPipe(std::shared_ptr<OpenFile> file) {
    std::lock_guard lock(m_mutex);
    return Insert(std::move(file));
  }

  // True when a handle holds the file without letting it be deleted.
  bool DeleteBlocked(dev_t dev, ino_t ino) {
    std::lock_guard lock(m_mutex);
    for (const auto& [h, f] : m_handles) {
      if (f->isPipe || f->dev != dev || f->ino != ino || !(f->canRead || f->canWrite)) continue;
      if (!(f->share & FILE_SHARE_DELETE)) return true;
    }
    return false;
  }

 private:
  // `a` is open; does it forbid what `b` asks for? An open without data access (a query) neither restricts
  // others nor is restricted.
  static bool Conflicts(const OpenFile& a, const OpenFile& b) {
    if (!(a.canRead || a.canWrite)) return false;
    return (b.canRead && !(a.share & FILE_SHARE_READ)) || (b.canWrite && !(a.share & FILE_SHARE_WRITE));
  }

  FileHandle Insert(std::shared_ptr<OpenFile> file) {
    // Handle values look like Windows ones (multiples of 4) and are not reused soon, so a stale handle is caught.
    do {
      m_next = (m_next >= 0xFFFFFF00u) ? 0x1000u : m_next + 4;
    } while (m_handles.count(m_next) != 0);
    m_handles.emplace(m_next, std::move(file));
    return m_next;
  }

  std::mutex m_mutex;
  std::unordered_map<FileHandle, std::shared_ptr<OpenFile>> m_handles;
  FileHandle m_next = 0x1000 - 4;
};

/// Blocks SIGPIPE for the calling thread while a pipe is written, and swallows the one a failed write raised,
/// so that a reader going away gives ERROR_NO_DATA instead of ending the process.
class SigpipeGuard {
 public:
  SigpipeGuard() {
    sigemptyset(&m_pipeSet);
    sigaddset(&m_pipeSet, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &m_pipeSet, &m_oldMask);
    sigset_t pending;
    sigpending(&pending);
    m_wasPending = sigismember(&pending, SIGPIPE) == 1;
  }
  SigpipeGuard(const SigpipeGuard&) = delete;
  SigpipeGuard& operator=(const SigpipeGuard&) = delete;
  void SwallowRaised() {
    if (m_wasPending) return;
    struct timespec zero{};
    RetryAfterSignal(-1, ::sigtimedwait, &m_pipeSet, nullptr, &zero);
  }
  ~SigpipeGuard() { pthread_sigmask(SIG_SETMASK, &m_oldMask, nullptr); }

 private:
  sigset_t m_pipeSet;
  sigset_t m_oldMask;
  bool m_wasPending = false;
};

bool Fail(uint32_t error) {
  SetLastError(error);
  return false;
}

bool FailErrno() {
  SetLastErrorFromErrno();
  return false;
}

bool IsDirectory(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Windows tells a missing file from a missing folder.
uint32_t NotFoundError(const std::string& native) {
  size_t slash = native.find_last_of('/');
  if (slash == std::string::npos) return kErrorFileNotFound;
  std::string dir = slash == 0 ? "/" : native.substr(0, slash);
  return IsDirectory(dir) ? kErrorFileNotFound : kErrorPathNotFound;
}

uint32_t ErrorForPath(int err, const std::string& native) {
  return err == ENOENT ? NotFoundError(native) : ErrnoToWinError(err);
}

// The native path of a name, or empty with the last error set: a name that maps to no file is missing (a device
// name), invalid (a bad pipe name), or names no path at all (empty).
std::string NativeOrFail(const char* name) {
  if (!name || !*name) {
    SetLastError(kErrorPathNotFound);
    return {};
  }
  std::string native = ToNativePath(name);
  if (native.empty()) SetLastError(IsLocalPipeName(name) ? kErrorInvalidName : kErrorFileNotFound);
  return native;
}

std::shared_ptr<OpenFile> FindOrFail(FileHandle h) {
  auto f = HandleTable::Get().Find(h);
  if (!f) SetLastError(kErrorInvalidHandle);
  return f;
}

bool ClearNonBlocking(int fd) {
  int fl = ::fcntl(fd, F_GETFL);
  return fl >= 0 && ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) == 0;
}

FileHandle OpenPipe(const std::string& native, bool canWrite) {
  struct stat st{};
  if (::stat(native.c_str(), &st) != 0) {
    SetLastError(kErrorFileNotFound);
    return kInvalidHandleValue;
  }
  if (!S_ISFIFO(st.st_mode)) {
    SetLastError(kErrorBadPipe);
    return kInvalidHandleValue;
  }
  // A FIFO carries one direction; opened both ways it would only talk to itself. The client of a duplex pipe
  // gets the direction to the server, whose end of the FIFO reads.
  auto file = std::make_shared<OpenFile>();
  file->isPipe = true;
  file->canRead = !canWrite;
  file->canWrite = canWrite;
  // Non-blocking open: a writer without a reader fails at once (ENXIO) instead of waiting for one.
  int flags = (canWrite ? O_WRONLY : O_RDONLY) | O_NONBLOCK | O_CLOEXEC;
  file->fd = UniqueFd(RetryAfterSignal(-1, [&] { return ::open(native.c_str(), flags); }));
  if (!file->fd) {
    SetLastError(errno == ENXIO ? kErrorPipeBusy : ErrnoToWinError(errno));
    return kInvalidHandleValue;
  }
  if (!ClearNonBlocking(file->fd.Get())) {
    SetLastErrorFromErrno();
    return kInvalidHandleValue;
  }
  SetLastError(kErrorSuccess);
  return HandleTable::Get().AddPipe(std::move(file));
}

bool SeekTo(OpenFile& f, int64_t dist, uint32_t method, int64_t* newPos) {
  if (f.isPipe) return Fail(kErrorInvalidParameter);
  int64_t base = 0;
  if (method == FILE_CURRENT) {
    off_t cur = ::lseek(f.fd.Get(), 0, SEEK_CUR);
    if (cur < 0) return FailErrno();
    base = cur;
  } else if (method == FILE_END) {
    struct stat st{};
    if (::fstat(f.fd.Get(), &st) != 0) return FailErrno();
    base = st.st_size;
  } else if (method != FILE_BEGIN) {
    return Fail(kErrorInvalidParameter);
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, dist, &target)) return Fail(kErrorInvalidParameter);
  if (target < 0) return Fail(kErrorNegativeSeek);
  if (::lseek(f.fd.Get(), target, SEEK_SET) < 0) return FailErrno();
  *newPos = target;
  return true;
}

}  // namespace

FileHandle CreateFileA(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                       uint32_t /*flags*/) {
  std::string native = NativeOrFail(name);
  if (native.empty()) return kInvalidHandleValue;
  const bool canRead = (access & kReadBits) != 0;
  const bool canWrite = (access & kWriteBits) != 0;
  if (disposition < CREATE_NEW || disposition > TRUNCATE_EXISTING || (disposition == TRUNCATE_EXISTING && !canWrite)) {
    SetLastError(kErrorInvalidParameter);
    return kInvalidHandleValue;
  }
  if (IsLocalPipeName(name)) return OpenPipe(native, canWrite);

  const bool appendOnly = canWrite && !(access & kPositionedWriteBits);
  const int mode = O_CLOEXEC | (canWrite ? (canRead ? O_RDWR : O_WRONLY) : O_RDONLY) | (appendOnly ? O_APPEND : 0);
  auto file = std::make_shared<OpenFile>();
  bool existed = false;
  // The file is never truncated by open(): a sharing violation must leave it as it was.
  for (;;) {
    if (disposition == CREATE_NEW || disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) {
      file->fd = UniqueFd(RetryAfterSignal(-1, [&] { return ::open(native.c_str(), mode | O_CREAT | O_EXCL, 0666); }));
      if (file->fd) break;
      if (errno != EEXIST || disposition == CREATE_NEW) {
        SetLastError(ErrorForPath(errno, native));
        return kInvalidHandleValue;
      }
    }
    file->fd = UniqueFd(RetryAfterSignal(-1, [&] { return ::open(native.c_str(), mode); }));
    if (file->fd) {
      existed = true;
      break;
    }
    // Removed between the two opens: try creating it again.
    if (errno == ENOENT && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS)) continue;
    SetLastError(ErrorForPath(errno, native));
    return kInvalidHandleValue;
  }

  struct stat st{};
  if (::fstat(file->fd.Get(), &st) != 0) {
    SetLastErrorFromErrno();
    return kInvalidHandleValue;
  }
  if (S_ISDIR(st.st_mode)) {
    SetLastError(kErrorAccessDenied);
    return kInvalidHandleValue;
  }
  file->canRead = canRead;
  file->canWrite = canWrite;
  file->dev = st.st_dev;
  file->ino = st.st_ino;
  file->share = share;
  const int fd = file->fd.Get();
  FileHandle h = HandleTable::Get().AddFile(std::move(file));
  if (h == kInvalidHandleValue) {
    SetLastError(kErrorSharingViolation);
    return kInvalidHandleValue;
  }
  if (existed && (disposition == CREATE_ALWAYS || disposition == TRUNCATE_EXISTING)) {
    int rc = canWrite ? RetryAfterSignal(-1, ::ftruncate, fd, 0) : RetryAfterSignal(-1, ::truncate, native.c_str(), 0);
    if (rc != 0) {
      uint32_t err = ErrnoToWinError(errno);
      CloseHandle(h);
      SetLastError(err);
      return kInvalidHandleValue;
    }
  }
  SetLastError(existed && (disposition == CREATE_ALWAYS || disposition == OPEN_ALWAYS) ? kErrorAlreadyExists
                                                                                        : kErrorSuccess);
  return h;
}

bool ReadFile(FileHandle h, void* buf, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  auto f = FindOrFail(h);
  if (!f) return false;
  if (!f->canRead) return Fail(kErrorAccessDenied);
  if (count > 0 && !buf) return Fail(kErrorNoaccess);
  auto* p = static_cast<char*>(buf);
  size_t total = 0;
  while (total < count) {
    ssize_t n = RetryAfterSignal(-1, ::read, f->fd.Get(), p + total, count - total);
    if (n < 0) return FailErrno();
    if (n == 0) {
      if (f->isPipe) return Fail(kErrorBrokenPipe);
      break;
    }
    total += static_cast<size_t>(n);
    if (done) *done = static_cast<uint32_t>(total);
    // A pipe delivers what is there; waiting for more could wait for ever.
    if (f->isPipe) break;
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool WriteFile(FileHandle h, const void* buf, uint32_t count, uint32_t* done) {
  if (done) *done = 0;
  auto f = FindOrFail(h);
  if (!f) return false;
  if (!f->canWrite) return Fail(kErrorAccessDenied);
  if (count > 0 && !buf) return Fail(kErrorNoaccess);
  std::unique_ptr<SigpipeGuard> sigpipe;
  if (f->isPipe) sigpipe = std::make_unique<SigpipeGuard>();
  const auto* p = static_cast<const char*>(buf);
  size_t total = 0;
  while (total < count) {
    ssize_t n = RetryAfterSignal(-1, ::write, f->fd.Get(), p + total, count - total);
    if (n < 0) {
      int err = errno;
      if (err == EPIPE && sigpipe) sigpipe->SwallowRaised();
      return Fail(ErrnoToWinError(err));
    }
    if (n == 0) return Fail(kErrorDiskFull);
    total += static_cast<size_t>(n);
    if (done) *done = static_cast<uint32_t>(total);
  }
  SetLastError(kErrorSuccess);
  return true;
}

uint32_t SetFilePointer(FileHandle h, int32_t distLow, int32_t* distHigh, uint32_t method) {
  auto f = FindOrFail(h);
  if (!f) return kInvalidSetFilePointer;
  int64_t dist = distLow;
  if (distHigh) {
    uint64_t both = (static_cast<uint64_t>(static_cast<uint32_t>(*distHigh)) << 32) | static_cast<uint32_t>(distLow);
    dist = static_cast<int64_t>(both);
  }
  int64_t pos = 0;
  if (!distHigh) {
    // Without a high word the new position must fit the low word; the file does not move otherwise.
    int64_t probe = 0;
    off_t cur = ::lseek(f->fd.Get(), 0, SEEK_CUR);
    if (!SeekTo(*f, dist, method, &probe)) return kInvalidSetFilePointer;
    if (probe > std::numeric_limits<uint32_t>::max()) {
      if (cur >= 0) ::lseek(f->fd.Get(), cur, SEEK_SET);
      SetLastError(kErrorInvalidParameter);
      return kInvalidSetFilePointer;
    }
    pos = probe;
  } else {
    if (!SeekTo(*f, dist, method, &pos)) return kInvalidSetFilePointer;
    *distHigh = static_cast<int32_t>(static_cast<uint64_t>(pos) >> 32);
  }
  SetLastError(kErrorSuccess);
  return static_cast<uint32_t>(pos);
}

bool SetFilePointerEx(FileHandle h, int64_t dist, int64_t* newPos, uint32_t method) {
  auto f = FindOrFail(h);
  if (!f) return false;
  int64_t pos = 0;
  if (!SeekTo(*f, dist, method, &pos)) return false;
  if (newPos) *newPos = pos;
  SetLastError(kErrorSuccess);
  return true;
}

uint32_t GetFileSize(FileHandle h, uint32_t* high) {
  int64_t size = 0;
  if (!GetFileSizeEx(h, &size)) return kInvalidFileSize;
  if (high) *high = static_cast<uint32_t>(static_cast<uint64_t>(size) >> 32);
  return static_cast<uint32_t>(size);
}

bool GetFileSizeEx(FileHandle h, int64_t* size) {
  auto f = FindOrFail(h);
  if (!f) return false;
  if (!size) return Fail(kErrorNoaccess);
  struct stat st{};
  if (::fstat(f->fd.Get(), &st) != 0) return FailErrno();
  *size = f->isPipe ? 0 : st.st_size;
  SetLastError(kErrorSuccess);
  return true;
}

bool FlushFileBuffers(FileHandle h) {
  auto f = FindOrFail(h);
  if (!f) return false;
  if (!f->canWrite) return Fail(kErrorAccessDenied);
  // A pipe keeps no buffers of ours; what the reader has not taken yet stays in the kernel either way.
  if (!f->isPipe && RetryAfterSignal(-1, ::fsync, f->fd.Get()) != 0) return FailErrno();
  SetLastError(kErrorSuccess);
  return true;
}

bool SetEndOfFile(FileHandle h) {
  auto f = FindOrFail(h);
  if (!f) return false;
  if (!f->canWrite) return Fail(kErrorAccessDenied);
  if (f->isPipe) return Fail(kErrorInvalidParameter);
  off_t pos = ::lseek(f->fd.Get(), 0, SEEK_CUR);
  if (pos < 0) return FailErrno();
  if (RetryAfterSignal(-1, ::ftruncate, f->fd.Get(), pos) != 0) {
    return Fail(errno == EFBIG ? kErrorDiskFull : ErrnoToWinError(errno));
  }
  SetLastError(kErrorSuccess);
  return true;
}

bool CloseHandle(FileHandle h) {
  if (!HandleTable::Get().Remove(h)) return Fail(kErrorInvalidHandle);
  return true;
}

bool DeleteFileA(const char* name) {
  std::string native = NativeOrFail(name);
  if (native.empty()) return false;
  struct stat st{};
  if (::lstat(native.c_str(), &st) != 0) return Fail(ErrorForPath(errno, native));
  if (S_ISDIR(st.st_mode)) return Fail(kErrorAccessDenied);
  if (HandleTable::Get().DeleteBlocked(st.st_dev, st.st_ino)) return Fail(kErrorSharingViolation);
  if (::unlink(native.c_str()) != 0) return Fail(ErrorForPath(errno, native));
  SetLastError(kErrorSuccess);
  return true;
}

bool FileExists(const char* name, uint32_t* lastError) {
  std::string native = NativeOrFail(name);
  bool found = false;
  if (!native.empty()) {
    struct stat st{};
    if (::stat(native.c_str(), &st) == 0) {
      found = true;
      SetLastError(kErrorSuccess);
    } else {
      SetLastError(ErrorForPath(errno, native));
    }
  }
  if (lastError) *lastError = GetLastError();
  return found;
}

bool GetDiskFreeSpaceExA(const char* dir, uint64_t* freeToCaller, uint64_t* total, uint64_t* totalFree) {
  std::string native = dir ? NativeOrFail(dir) : std::string(".");
  if (native.empty()) return false;
  struct statvfs vfs{};
  if (RetryAfterSignal(-1, ::statvfs, native.c_str(), &vfs) != 0) {
    // The call names a folder: a missing one is a missing path.
    return Fail(errno == ENOENT ? kErrorPathNotFound : ErrnoToWinError(errno));
  }
  const uint64_t unit = vfs.f_frsize ? vfs.f_frsize : vfs.f_bsize;
  if (freeToCaller) *freeToCaller = static_cast<uint64_t>(vfs.f_bavail) * unit;
  if (total) *total = static_cast<uint64_t>(vfs.f_blocks) * unit;
  if (totalFree) *totalFree = static_cast<uint64_t>(vfs.f_bfree) * unit;
  SetLastError(kErrorSuccess);
  return true;
}

bool CreateNamedPipeFifo(const char* name) {
  if (!name || !IsLocalPipeName(name)) return Fail(kErrorInvalidName);
  std::string native = ToNativePath(name);
  if (native.empty()) return Fail(kErrorInvalidName);
  MakeDirs(RuntimeDir() + "/pipe", 0700);
  if (::mkfifo(native.c_str(), 0600) != 0) {
    if (errno != EEXIST) return FailErrno();
    struct stat st{};
    if (::stat(native.c_str(), &st) != 0 || !S_ISFIFO(st.st_mode)) return Fail(kErrorAlreadyExists);
  }
  SetLastError(kErrorSuccess);
  return true;
}

}  // namespace qv::sys
