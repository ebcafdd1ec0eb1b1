#pragma once
// The overlapped record of an asynchronous device request, with the fields and meaning of Windows' OVERLAPPED,
// and the completion routine of a read.

#include <atomic>
#include <cstdint>

namespace qv::sys {

class Event;

/// The overlapped record of one request. Internal holds kOverlappedPending while the request runs, afterwards the
/// Windows error number of its result (0 success); InternalHigh the byte count. hEvent is signalled when a device
/// control completes (null: the handle's own event); ReadFileEx leaves it to the caller.
struct OVERLAPPED {
  uintptr_t Internal;
  uintptr_t InternalHigh;
  uint32_t Offset;
  uint32_t OffsetHigh;
  Event* hEvent;
};

inline constexpr uintptr_t kOverlappedPending = 0x103;

/// True once the request of `ov` has completed (or was cancelled).
inline bool HasOverlappedIoCompleted(const OVERLAPPED* ov) {
  return std::atomic_ref<const uintptr_t>(ov->Internal).load(std::memory_order_acquire) != kOverlappedPending;
}

/// A read's completion routine: the request's error number, the bytes read, and its overlapped record.
using LPOVERLAPPED_COMPLETION_ROUTINE = void (*)(uint32_t error, uint32_t bytes, OVERLAPPED* ov);

}  // namespace qv::sys
