#include "platform/sys/LastError.h"

#include <cerrno>

namespace qv::sys {
namespace {
thread_local uint32_t t_lastError = kErrorSuccess;
}

uint32_t GetLastError() { return t_lastError; }
void SetLastError(uint32_t code) { t_lastError = code; }

uint32_t ErrnoToWinError(int err) {
  switch (err) {
    case 0: return kErrorSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    case ENAMETOOLONG: return kErrorInvalidName;
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    case EACCES:
    case EPERM:
    case EROFS: return kErrorAccessDenied;
    case EBADF: return kErrorInvalidHandle;
    case ENOMEM: return kErrorNotEnoughMemory;
    case EEXIST: return kErrorFileExists;
    case EINVAL: return kErrorInvalidParameter;
    case EPIPE: return kErrorNoData;
    case ENXIO: return kErrorPipeNotConnected;
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case EISDIR: return kErrorAccessDenied;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case EBUSY: return kErrorBusy;
    case EAGAIN: return kErrorLockViolation;
    case ETIMEDOUT: return kErrorTimeout;
    case ECANCELED: return kErrorOperationAborted;
    case ENODEV: return kErrorDeviceNotConnected;
    case ENOTSUP: return kErrorNotSupported;
    case ESPIPE: return kErrorNegativeSeek;
    default: return kErrorInvalidFunction;
  }
}

uint32_t SetLastErrorFromErrno(int err) {
  t_lastError = ErrnoToWinError(err);
  return t_lastError;
}

uint32_t SetLastErrorFromErrno() { return SetLastErrorFromErrno(errno); }

}  // namespace qv::sys
