#pragma once
// Bus-master DMA through an adapter object: a channel with map registers, IoMapTransfer to give a device the bus
// address of each page of a buffer, and the flush and free calls that end the device's access to it.

#include <cstddef>
#include <deque>
#include <mutex>

#include "platform/kernel/Io.h"
#include "platform/kernel/HalBus.h"
#include "platform/kernel/NtDefs.h"

struct DEVICE_OBJECT;
using PDEVICE_OBJECT = DEVICE_OBJECT*;
struct IRP;
using PIRP = IRP*;

enum IO_ALLOCATION_ACTION { KeepObject = 1, DeallocateObject = 2, DeallocateObjectKeepRegisters = 3 };

/// Called at dispatch level when the channel and its map registers are the caller's. The IRP is the device
/// object's CurrentIrp as it stands when the routine is called (null for a null device object).
using PDRIVER_CONTROL = IO_ALLOCATION_ACTION (*)(PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID MapRegisterBase,
                                                  PVOID Context);

constexpr ULONG DEVICE_DESCRIPTION_VERSION = 0;

struct DEVICE_DESCRIPTION {
  ULONG Version;
  BOOLEAN Master;
  BOOLEAN ScatterGather;
  BOOLEAN DemandMode;
  BOOLEAN AutoInitialize;
  BOOLEAN Dma32BitAddresses;
  BOOLEAN IgnoreCount;
  BOOLEAN Reserved1;
  BOOLEAN Dma64BitAddresses;
  ULONG BusNumber;
  ULONG DmaChannel;
  INTERFACE_TYPE InterfaceType;
  ULONG DmaWidth;
  ULONG DmaSpeed;
  ULONG MaximumLength;
  ULONG DmaPort;
};
using PDEVICE_DESCRIPTION = DEVICE_DESCRIPTION*;

/// One waiting IoAllocateAdapterChannel.
struct AdapterChannelRequest {
  PDEVICE_OBJECT deviceObject;
  ULONG numberOfMapRegisters;
  PDRIVER_CONTROL executionRoutine;
  PVOID context;
};

/// Opaque to the driver.
struct ADAPTER_OBJECT {
  ULONG mapRegisters = 0;
  std::mutex mutex;
  bool busy = false;                              // guarded by mutex, and the rest below
  PVOID keptRegisters = nullptr;                  // the map registers of a KeepObject owner
  std::deque<AdapterChannelRequest> waiting;
};
using PADAPTER_OBJECT = ADAPTER_OBJECT*;

/// A bus-master adapter for a PCI device; *NumberOfMapRegisters is how many registers one channel may have (one
/// per page of MaximumLength, and one more for a buffer that does not start on a page). Null for a device that
/// is not a bus master. Adapters live as long as the process.
PADAPTER_OBJECT HalGetAdapter(PDEVICE_DESCRIPTION DeviceDescription, ULONG* NumberOfMapRegisters);

/// At dispatch level. Runs `ExecutionRoutine` with `NumberOfMapRegisters` fresh registers as soon as the channel is
/// free (at once when it is, else on the thread that frees it). What the routine returns says what it keeps:
/// KeepObject the channel and the registers until IoFreeAdapterChannel; DeallocateObjectKeepRegisters the registers
/// until IoFreeMapRegisters; DeallocateObject nothing. STATUS_INSUFFICIENT_RESOURCES for more registers than
/// HalGetAdapter gave.
[[nodiscard]] NTSTATUS IoAllocateAdapterChannel(PADAPTER_OBJECT AdapterObject, PDEVICE_OBJECT DeviceObject,
                                                ULONG NumberOfMapRegisters, PDRIVER_CONTROL ExecutionRoutine,
                                                PVOID Context);

/// Maps the buffer from `CurrentVa` up to the end of its page, and no more than *Length bytes, onto the map
/// register of that page; the bus address the device uses, with *Length the bytes mapped. A bug check for an
/// address outside the MDL's buffer or a page beyond the registers of `MapRegisterBase`.
PHYSICAL_ADDRESS IoMapTransfer(PADAPTER_OBJECT AdapterObject, PMDL Mdl, PVOID MapRegisterBase, PVOID CurrentVa,
                               ULONG* Length, BOOLEAN WriteToDevice);

/// Ends the device's access to the transfer of `Length` bytes from `CurrentVa`: its pages are unmapped.
BOOLEAN IoFlushAdapterBuffers(PADAPTER_OBJECT AdapterObject, PMDL Mdl, PVOID MapRegisterBase, PVOID CurrentVa,
                              ULONG Length, BOOLEAN WriteToDevice);

/// Frees registers kept by DeallocateObjectKeepRegisters; their mappings end.
void IoFreeMapRegisters(PADAPTER_OBJECT AdapterObject, PVOID MapRegisterBase, ULONG NumberOfMapRegisters);

/// Frees the channel of a KeepObject owner with its registers; the next waiting request then runs.
void IoFreeAdapterChannel(PADAPTER_OBJECT AdapterObject);
