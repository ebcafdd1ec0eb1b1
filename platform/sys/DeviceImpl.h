#pragma once
// What a device implements to stand behind the device calls (Device.h): a driver's device, or a test's scripted
// one.

#include <cstdint>
#include <memory>

#include "platform/sys/DeviceRequest.h"

namespace qv::sys {

/// What a device implements. Requests arrive on the issuing thread.
class DeviceImpl {
 public:
  virtual ~DeviceImpl() = default;
  /// A handle is about to be opened: the object that serves it, which then gets its Open() and every later call
  /// of that handle. By default the device itself (`self`) serves all its handles; a device that keeps state per
  /// handle returns a new object. Called under the namespace's lock: it must make no device calls.
  [[nodiscard]] virtual std::shared_ptr<DeviceImpl> ServeHandle(std::shared_ptr<DeviceImpl> self) { return self; }
  /// A handle is being opened; a non-zero Windows error number refuses it.
  [[nodiscard]] virtual uint32_t Open() { return 0; }
  /// The last request of a handle has ended and the handle is gone.
  virtual void Close() {}
  virtual void IoControl(std::shared_ptr<DeviceRequest> request) = 0;
  virtual void Read(std::shared_ptr<DeviceRequest> request) = 0;
  /// Lets go of a pending request: when it returns the device touches neither the request nor its buffers again.
  /// It may complete the request (with ERROR_OPERATION_ABORTED) or simply drop it.
  virtual void Cancel(DeviceRequest& request) = 0;
};

}  // namespace qv::sys
