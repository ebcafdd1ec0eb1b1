#pragma once
// Device handles with Windows' device calls: open by name ("\\.\QvMpg0"), device controls with an overlapped
// record and its event, reads whose completion routine runs on the issuing thread, cancel and close.
//
// Behind the calls lies a namespace of devices. A device implementation (DeviceImpl) registers under its name and
// receives each call as a DeviceRequest, which it completes at once or later, from any thread. The kernel layer
// registers the driver's devices here, loading the driver on the first open through the demand hook
// (DemandHook.h); tests register scripted devices.
//
// Differences from Windows, deliberate:
// - CancelIo is synchronous and final: when it returns, the device has let go of the cancelled requests and none
//   of their completion routines will ever run (Windows queues them with ERROR_OPERATION_ABORTED). A cancelled
//   device control still signals its event, with ERROR_OPERATION_ABORTED.
// - Share modes are not checked on devices (as for a driver that does not check share access); a device
//   registered exclusive admits one open handle at a time, in this process and across processes (a lock file
//   under RuntimeDir(), released at close or when the process dies).
// - A handle opened without FILE_FLAG_OVERLAPPED makes every call synchronous; ReadFileEx needs an overlapped
//   handle.

#include <cstdint>
#include <memory>
#include <string>

#include "platform/sys/DeviceImpl.h"
#include "platform/sys/Event.h"
#include "platform/sys/File.h"
#include "platform/sys/Overlapped.h"

namespace qv::sys {

using DeviceHandle = uint32_t;

/// Registers `device` under `name` (e.g. "QvMpg0", matched without regard to case). An exclusive device admits one
/// open handle at a time. False with ERROR_ALREADY_EXISTS when the name is taken, ERROR_INVALID_PARAMETER for an
/// empty name or a null device.
[[nodiscard]] bool RegisterDevice(const std::string& name, std::shared_ptr<DeviceImpl> device, bool exclusive = true);
/// Removes the name; handles already open keep their device. False with ERROR_FILE_NOT_FOUND for an unknown name.
bool UnregisterDevice(const std::string& name);

/// Opens "\\.\NAME" with CreateFileA's arguments. Returns kInvalidHandleValue on failure with the last error:
/// ERROR_FILE_NOT_FOUND (no such device), ERROR_INVALID_NAME (not a device name), ERROR_ACCESS_DENIED (an
/// exclusive device already open, here or in another process), ERROR_INVALID_PARAMETER (bad disposition), or the
/// device's own refusal.
[[nodiscard]] DeviceHandle OpenDevice(const char* name, uint32_t access, uint32_t share, uint32_t disposition,
                                      uint32_t flags);

/// Sends a device control. With an overlapped handle and `ov`: true when it completed at once, else false with
/// ERROR_IO_PENDING while it runs (ov->hEvent is reset now and signalled at the end; GetOverlappedResult gives the
/// result). Otherwise it waits for the end. ERROR_ACCESS_DENIED when the code needs a right the handle lacks.
[[nodiscard]] bool DeviceIoControl(DeviceHandle h, uint32_t code, const void* in, uint32_t inSize, void* out,
                                   uint32_t outSize, uint32_t* bytesReturned, OVERLAPPED* ov);

/// The result of the request of `ov`. With `wait` it waits (not alertably) for its end; without, a running request
/// gives false with ERROR_IO_INCOMPLETE. False with the request's error when it failed.
[[nodiscard]] bool GetOverlappedResult(DeviceHandle h, OVERLAPPED* ov, uint32_t* bytes, bool wait);

/// Starts a read of up to `size` bytes into `buf`. True when it was started; `routine` then runs on the calling
/// thread inside one of its alertable waits, after the read ended, unless CancelIo (on this thread) came first.
/// The buffer and `ov` stay the caller's and must live until then.
[[nodiscard]] bool ReadFileEx(DeviceHandle h, void* buf, uint32_t size, OVERLAPPED* ov,
                              LPOVERLAPPED_COMPLETION_ROUTINE routine);

/// Cancels the calling thread's pending requests on `h`, synchronously (see the top of this file).
[[nodiscard]] bool CancelIo(DeviceHandle h);

/// Closes the handle. Requests still pending are cancelled; reads of other threads still get their completion
/// routine, with ERROR_OPERATION_ABORTED, as on Windows. ERROR_INVALID_HANDLE for a handle that is not open.
bool CloseDevice(DeviceHandle h);

}  // namespace qv::sys
