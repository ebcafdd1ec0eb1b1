#pragma once
// The thread's last error, as Windows' system calls leave it, with the Windows error numbers that the log texts
// print ("code=%ld"). errno is converted once, here, at the platform edge.

#include <cstdint>

namespace qv::sys {

enum WinError : uint32_t {
  kErrorSuccess = 0,
  kErrorInvalidFunction = 1,
  kErrorFileNotFound = 2,
  kErrorPathNotFound = 3,
  kErrorTooManyOpenFiles = 4,
  kErrorAccessDenied = 5,
  kErrorInvalidHandle = 6,
  kErrorNotEnoughMemory = 8,
  kErrorBadFormat = 11,
  kErrorInvalidData = 13,
  kErrorOutOfMemory = 14,
  kErrorNotReady = 21,
  kErrorSharingViolation = 32,
  kErrorGenFailure = 31,
  kErrorLockViolation = 33,
  kErrorHandleEof = 38,
  kErrorNotSupported = 50,
  kErrorFileExists = 80,
  kErrorInvalidParameter = 87,
  kErrorBrokenPipe = 109,
  kErrorDiskFull = 112,
  kErrorInsufficientBuffer = 122,
  kErrorInvalidName = 123,
  kErrorNegativeSeek = 131,
  kErrorDirNotEmpty = 145,
  kErrorBusy = 170,
  kErrorAlreadyExists = 183,
  kErrorBadPipe = 230,
  kErrorPipeBusy = 231,
  kErrorNoData = 232,
  kErrorPipeNotConnected = 233,
  kErrorMoreData = 234,
  kErrorNoMoreItems = 259,
  kErrorDirectory = 267,
  kErrorNotOwner = 288,
  kErrorMutantLimitExceeded = 587,
  kErrorOperationAborted = 995,
  kErrorIoIncomplete = 996,
  kErrorIoPending = 997,
  kErrorNoaccess = 998,
  kErrorKeyDeleted = 1018,
  kErrorRegistryIoFailed = 1016,
  kErrorChildMustBeVolatile = 1021,
  kErrorUnsupportedType = 1630,
  kErrorInvalidFlags = 1004,
  kErrorBadPathname = 161,
  kErrorInvalidThreadId = 1444,
  kErrorTimeout = 1460,
  kErrorSemTimeout = 121,
  kErrorDeviceNotConnected = 1167,
  kErrorNotFound = 1168,
  kErrorFileInvalid = 1006,
};

uint32_t GetLastError();
void SetLastError(uint32_t code);

/// The Windows error number that stands for an errno value.
uint32_t ErrnoToWinError(int err);
/// Sets the last error from errno (or from `err`) and returns it.
uint32_t SetLastErrorFromErrno();
uint32_t SetLastErrorFromErrno(int err);

}  // namespace qv::sys
