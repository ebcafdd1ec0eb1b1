#pragma once
// The I/O manager proper: puts a driver's devices behind the device calls of platform/sys (Device.h) and turns
// each call into an IRP for the driver's dispatch routines.
//
// - OpenDevice("\\.\NAME") reaches the device that "\DosDevices\NAME" links to and sends IRP_MJ_CREATE; an
//   exclusive device (DO_EXCLUSIVE) admits one open handle, across processes too.
// - DeviceIoControl sends IRP_MJ_DEVICE_CONTROL with the buffers of the code's transfer method: METHOD_BUFFERED one
//   system buffer of max(input, output) bytes, the input copied in and Information bytes copied out at
//   completion; METHOD_IN_DIRECT / METHOD_OUT_DIRECT the input in the system buffer and the output buffer in an
//   MDL; METHOD_NEITHER the caller's own addresses.
// - ReadFileEx sends IRP_MJ_READ, with an MDL over the caller's buffer on a DO_DIRECT_IO device (else a system
//   buffer copied out); its completion routine reaches the caller through the platform's completion queue.
// - CancelIo sets Cancel on the calling thread's IRPs of that handle, runs their cancel routines and returns when
//   each has completed; an IRP without a cancel routine is waited for until its driver completes it.
// - Closing the handle sends IRP_MJ_CLEANUP, then IRP_MJ_CLOSE.
// Every open handle has a FILE_OBJECT of its own, made for its IRP_MJ_CREATE and freed after its IRP_MJ_CLOSE;
// each IRP of the handle carries it in its stack location. Dispatch routines run at passive level on the calling
// thread. Create, cleanup and close wait for their IRP.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/kernel/Io.h"

namespace qv::kernel {

/// The Windows error number the device calls report for an IRP's final status.
uint32_t NtStatusToWinError(NTSTATUS status);

/// Registers each device of `driverObject` that a "\DosDevices\NAME" link reaches under NAME in the device
/// namespace. STATUS_OBJECT_NAME_COLLISION when a NAME is taken (nothing stays registered then).
[[nodiscard]] NTSTATUS PublishDriver(PDRIVER_OBJECT driverObject);
/// Removes the names PublishDriver registered; handles already open keep their device.
void UnpublishDriver(PDRIVER_OBJECT driverObject);

/// A "\DosDevices\NAME" link to one of a driver's devices.
struct DosDeviceLink {
  std::string name;  // NAME
  PDEVICE_OBJECT device;
};
/// The links to `driverObject`'s devices, as they stand now.
std::vector<DosDeviceLink> DosDeviceLinks(PDRIVER_OBJECT driverObject);

/// A device object as the I/O manager knows it: its "\Device\..." name (empty for an unnamed device) and driver.
struct DeviceObjectInfo {
  std::string name;
  PDRIVER_OBJECT driver;
};
/// What the I/O manager knows of `object` while it is a device object; nullopt for anything else (a driver object,
/// a deleted device). The event log names the device of an entry with it.
std::optional<DeviceObjectInfo> FindDeviceObject(const void* object);

}  // namespace qv::kernel
