#pragma once
// A named mutex with Windows' semantics: one lock shared by the processes of one user through its name, owned by a
// thread, recursive for that thread, and abandoned when its holder (thread or process) dies without releasing
// it; the next waiter then gains it and is told so.
//
// Like a Windows mutex it exists while any process holds a handle to it; names share one namespace with
// SharedMemory.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/Wait.h"

namespace qv::sys {

class SharedMemory;

/// One handle on a named mutex. Any thread of the process may wait on and release it through the same handle.
class NamedMutex {
 public:
  /// Creates the mutex `name`, not owned, or opens it when a live process holds it already; *alreadyExisted
  /// (may be null) tells which, and the last error is then kErrorAlreadyExists, else kErrorSuccess.
  /// Null on failure, with the last error set.
  [[nodiscard]] static std::unique_ptr<NamedMutex> Create(const std::string& name, bool* alreadyExisted = nullptr);

  /// Opens the mutex only when some live process holds it; null with kErrorFileNotFound otherwise.
  [[nodiscard]] static std::unique_ptr<NamedMutex> Open(const std::string& name);

  /// Closing a handle through which the calling thread holds the mutex releases it fully (a Windows handle
  /// would leave it owned until the thread ends). Another thread must not hold it through this handle then.
  ~NamedMutex();
  NamedMutex(const NamedMutex&) = delete;
  NamedMutex& operator=(const NamedMutex&) = delete;

  /// Waits up to `ms` milliseconds (kInfinite: no limit) to gain the mutex. kWaitObject0 when gained (again,
  /// if the thread held it already), kWaitAbandoned0 when gained from a holder that died (the caller holds it
  /// now), kWaitTimeout, or kWaitFailed with the last error set.
  [[nodiscard]] uint32_t Wait(uint32_t ms);

  /// Gives up one level of the calling thread's hold. False with kErrorNotOwner when it does not hold it.
  bool Release();

 private:
  explicit NamedMutex(std::unique_ptr<SharedMemory> memory);
  struct Record;
  Record* record();

  std::unique_ptr<SharedMemory> m_memory;
};

}  // namespace qv::sys
