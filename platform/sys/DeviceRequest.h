#pragma once
// One request to a device, as a device implementation (DeviceImpl.h) receives it from the device calls (Device.h).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <span>

#include "platform/sys/Overlapped.h"

namespace qv::sys {

class DeviceHandleState;
class Event;

/// One call to a device: a device control or a read. The device reads input(), fills output() and completes the
/// request exactly once with Complete(), from any thread, at once inside the call or later.
class DeviceRequest {
 public:
  enum class Kind { kIoControl, kRead };

  DeviceRequest(const DeviceRequest&) = delete;
  DeviceRequest& operator=(const DeviceRequest&) = delete;
  ~DeviceRequest();

  Kind kind() const { return m_kind; }
  /// The control code (kIoControl only).
  uint32_t code() const { return m_code; }
  std::span<const std::byte> input() const { return m_input; }
  /// The output buffer of a control, or the buffer of a read. Valid until the request completes or is cancelled.
  std::span<std::byte> output() const { return m_output; }
  /// The thread that issued the request.
  uint32_t issuer() const { return m_issuer; }

  /// Ends the request with a Windows error number (0 success) and its byte count (the information value). False
  /// when it had already ended (completed or cancelled); then nothing happens.
  bool Complete(uint32_t error, uint32_t bytes);
  bool IsDone() const;

 private:
  friend class DeviceHandleState;
  DeviceRequest(Kind kind, uint32_t code, std::span<const std::byte> input, std::span<std::byte> output);

  const Kind m_kind;
  const uint32_t m_code;
  const std::span<const std::byte> m_input;
  const std::span<std::byte> m_output;
  uint32_t m_issuer = 0;
  uint64_t m_group = 0;                  // completion group of a read (handle and issuing thread)
  OVERLAPPED* m_ov = nullptr;
  Event* m_event = nullptr;              // signalled at completion (device controls)
  LPOVERLAPPED_COMPLETION_ROUTINE m_routine = nullptr;
  bool m_postRoutine = true;             // false once cancelled: the routine must never run
  std::weak_ptr<DeviceHandleState> m_handle;
  mutable std::mutex m_mutex;            // makes completion and cancel exclusive
  bool m_done = false;                   // guarded by m_mutex
  std::atomic<bool> m_doneFlag{false};
  uint32_t m_error = 0;                  // guarded by m_mutex
  uint32_t m_bytes = 0;                  // guarded by m_mutex
};

}  // namespace qv::sys
