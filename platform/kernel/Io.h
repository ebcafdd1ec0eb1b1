#pragma once
// The I/O manager's objects and routines as the board driver uses them: driver and device objects with their
// "\Device\..." names and "\DosDevices\..." links, IRPs with one stack location, the cancel spin lock, and MDLs over
// locked caller buffers. qv::kernel::PublishDriver (IoManager.h) puts a driver's devices behind the device calls.

#include <atomic>

#include "platform/kernel/Irql.h"
#include "platform/kernel/ListEntry.h"
#include "platform/kernel/NtDefs.h"
#include "platform/kernel/UnicodeString.h"

using DEVICE_TYPE = ULONG;
using CCHAR = char;

/// A locked caller buffer (direct I/O). StartVa is the page that holds the first byte, ByteOffset the offset in
/// it; together with ByteCount they give the DMA side the buffer's extent for its scatter/gather list.
struct MDL {
  MDL* Next;
  PVOID StartVa;
  ULONG ByteOffset;
  ULONG ByteCount;
  PVOID MappedSystemVa;
};
using PMDL = MDL*;

constexpr ULONG PAGE_SIZE = 0x1000;

/// Describes `length` bytes at `base` (a locked caller buffer) in `mdl`.
void MmInitializeMdl(PMDL mdl, PVOID base, size_t length);
/// The buffer as the driver addresses it; one address space here, so the caller's own address.
PVOID MmGetSystemAddressForMdl(PMDL mdl);
/// The caller's address of the buffer's first byte.
PVOID MmGetMdlVirtualAddress(PMDL mdl);
ULONG MmGetMdlByteCount(PMDL mdl);

// Major function codes.
constexpr UCHAR IRP_MJ_CREATE = 0x00;
constexpr UCHAR IRP_MJ_CLOSE = 0x02;
constexpr UCHAR IRP_MJ_READ = 0x03;
constexpr UCHAR IRP_MJ_WRITE = 0x04;
constexpr UCHAR IRP_MJ_DEVICE_CONTROL = 0x0e;
constexpr UCHAR IRP_MJ_CLEANUP = 0x12;
constexpr UCHAR IRP_MJ_MAXIMUM_FUNCTION = 0x1b;

// Transfer methods: the low two bits of a control code.
constexpr ULONG METHOD_BUFFERED = 0;
constexpr ULONG METHOD_IN_DIRECT = 1;
constexpr ULONG METHOD_OUT_DIRECT = 2;
constexpr ULONG METHOD_NEITHER = 3;

// Device object flags.
constexpr ULONG DO_BUFFERED_IO = 0x00000004;
constexpr ULONG DO_EXCLUSIVE = 0x00000008;
constexpr ULONG DO_DIRECT_IO = 0x00000010;

constexpr DEVICE_TYPE FILE_DEVICE_UNKNOWN = 0x00000022;
constexpr CCHAR IO_NO_INCREMENT = 0;
/// IO_STACK_LOCATION::Control: the dispatch routine marked the IRP pending.
constexpr UCHAR SL_PENDING_RETURNED = 0x01;

struct DRIVER_OBJECT;
struct DEVICE_OBJECT;
struct IRP;
using PDRIVER_OBJECT = DRIVER_OBJECT*;
using PDEVICE_OBJECT = DEVICE_OBJECT*;
using PIRP = IRP*;

using PDRIVER_DISPATCH = NTSTATUS (*)(PDEVICE_OBJECT deviceObject, PIRP irp);
using PDRIVER_UNLOAD = void (*)(PDRIVER_OBJECT driverObject);
using PDRIVER_CANCEL = void (*)(PDEVICE_OBJECT deviceObject, PIRP irp);

/// The open file an IRP belongs to: one per open handle of the device.
struct FILE_OBJECT {
  PDEVICE_OBJECT DeviceObject;
  PVOID FsContext;
  PVOID FsContext2;
};
using PFILE_OBJECT = FILE_OBJECT*;

struct DRIVER_OBJECT {
  /// The driver's devices, the newest first, chained through NextDevice.
  PDEVICE_OBJECT DeviceObject;
  PDRIVER_UNLOAD DriverUnload;
  /// A null entry refuses its IRPs with STATUS_INVALID_DEVICE_REQUEST.
  PDRIVER_DISPATCH MajorFunction[IRP_MJ_MAXIMUM_FUNCTION + 1];
};

struct DEVICE_OBJECT {
  PDRIVER_OBJECT DriverObject;
  PDEVICE_OBJECT NextDevice;
  ULONG Flags;
  ULONG Characteristics;
  DEVICE_TYPE DeviceType;
  /// The driver's memory for the device, of the size given at creation, zeroed.
  PVOID DeviceExtension;
  /// The request the device is working on, kept by the driver (null unless it sets it); an adapter's execution
  /// routine receives it.
  PIRP CurrentIrp;
};

struct IO_STATUS_BLOCK {
  NTSTATUS Status;
  ULONG_PTR Information;
};

struct IO_STACK_LOCATION {
  UCHAR MajorFunction;
  UCHAR MinorFunction;
  UCHAR Flags;
  UCHAR Control;
  union {
    struct {
      ULONG OutputBufferLength;
      ULONG InputBufferLength;
      ULONG IoControlCode;
      PVOID Type3InputBuffer;
    } DeviceIoControl;
    struct {
      ULONG Length;
      ULONG Key;
      LARGE_INTEGER ByteOffset;
    } Read;
  } Parameters;
  PDEVICE_OBJECT DeviceObject;
  PFILE_OBJECT FileObject;
};
using PIO_STACK_LOCATION = IO_STACK_LOCATION*;

/// One request to a driver. The I/O manager builds it, the driver owns it from its dispatch routine until
/// IoCompleteRequest. While the driver holds it pending it may keep it on its own lists through
/// Tail.Overlay.ListEntry. Cancel and CancelIrql are written under the cancel spin lock.
struct IRP {
  PMDL MdlAddress;
  union {
    PVOID SystemBuffer;
  } AssociatedIrp;
  IO_STATUS_BLOCK IoStatus;
  BOOLEAN PendingReturned;
  BOOLEAN Cancel;
  KIRQL CancelIrql;
  std::atomic<PDRIVER_CANCEL> CancelRoutine;
  /// The caller's output buffer of a METHOD_NEITHER control.
  PVOID UserBuffer;
  struct {
    struct {
      LIST_ENTRY ListEntry;
      PIO_STACK_LOCATION CurrentStackLocation;
    } Overlay;
  } Tail;
};

/// Creates a device object named `deviceName` ("\Device\...", may be null) with a zeroed extension of
/// `deviceExtensionSize` bytes and puts it at the head of the driver's chain. STATUS_OBJECT_NAME_COLLISION when
/// the name is taken.
NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING deviceName,
                        DEVICE_TYPE deviceType, ULONG deviceCharacteristics, BOOLEAN exclusive,
                        PDEVICE_OBJECT* deviceObject);
/// Takes the device off its driver's chain and frees it with its extension and name.
void IoDeleteDevice(PDEVICE_OBJECT deviceObject);

/// Links "\DosDevices\NAME" to a device name. STATUS_OBJECT_NAME_COLLISION when the link exists.
NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING symbolicLinkName, PUNICODE_STRING deviceName);
/// STATUS_OBJECT_NAME_NOT_FOUND when there is no such link.
NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING symbolicLinkName);

inline PIO_STACK_LOCATION IoGetCurrentIrpStackLocation(PIRP irp) { return irp->Tail.Overlay.CurrentStackLocation; }
inline void IoMarkIrpPending(PIRP irp) { IoGetCurrentIrpStackLocation(irp)->Control |= SL_PENDING_RETURNED; }

/// Hands the IRP back to the I/O manager with its IoStatus; the driver must not touch it afterwards. Any level up
/// to dispatch level. Lives in IoManager.cpp, with the IRPs in flight it ends.
void IoCompleteRequest(PIRP irp, CCHAR priorityBoost);

/// Sets the IRP's cancel routine (null: none) and returns the one it had, in one atomic exchange.
PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL cancelRoutine);

/// The one cancel spin lock, at dispatch level. A cancel routine is called holding it and releases it with
/// IoReleaseCancelSpinLock(irp->CancelIrql).
void IoAcquireCancelSpinLock(PKIRQL irql);
void IoReleaseCancelSpinLock(KIRQL irql);
