#include "platform/sys/DeviceRequest.h"

#include "platform/sys/Completion.h"
#include "platform/sys/DeviceHandleState.h"
#include "platform/sys/Event.h"
#include "platform/sys/LastError.h"

namespace qv::sys {

DeviceRequest::DeviceRequest(Kind kind, uint32_t code, std::span<const std::byte> input, std::span<std::byte> output)
    : m_kind(kind), m_code(code), m_input(input), m_output(output) {}

DeviceRequest::~DeviceRequest() = default;

bool DeviceRequest::IsDone() const { return m_doneFlag.load(std::memory_order_acquire); }

bool DeviceRequest::Complete(uint32_t error, uint32_t bytes) {
  // Held throughout, so that a cancel that finds the request done knows the completion has finished with it.
  std::lock_guard lock(m_mutex);
  if (m_done) return false;
  m_done = true;
  if (error == kOverlappedPending) error = kErrorGenFailure;  // the pending mark is not a result
  m_error = error;
  m_bytes = bytes;
  if (m_ov) {
    m_ov->InternalHigh = bytes;
    if (m_kind == Kind::kIoControl) {
      // The event first: a caller that sees the result may free both the record and the event at once.
      if (m_event) m_event->Set();
      std::atomic_ref<uintptr_t>(m_ov->Internal).store(error, std::memory_order_release);
    } else {
      std::atomic_ref<uintptr_t>(m_ov->Internal).store(error, std::memory_order_release);
    }
  }
  if (m_kind == Kind::kRead && m_routine && m_postRoutine) {
    // Refused when the issuer cancelled this group meanwhile or has ended: the routine then never runs.
    auto routine = m_routine;
    OVERLAPPED* ov = m_ov;
    (void)PostCompletion(m_issuer, [routine, ov, error, bytes] { routine(error, bytes, ov); }, m_group);
  }
  m_doneFlag.store(true, std::memory_order_release);
  // Last: a cancel that no longer finds the request knows that its record and routine are settled.
  if (auto handle = m_handle.lock()) handle->Untrack(this);
  return true;
}

}  // namespace qv::sys
