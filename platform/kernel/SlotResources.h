#pragma once
// HalAssignSlotResources: a PCI slot's register window and interrupt, assigned and claimed for one driver; and
// IoReportResourceUsage, through which the owner reports what it keeps, or gives its claim back.

#include "platform/kernel/HalBus.h"
#include "platform/kernel/NtDefs.h"
#include "platform/kernel/UnicodeString.h"

struct DRIVER_OBJECT;
using PDRIVER_OBJECT = DRIVER_OBJECT*;
struct DEVICE_OBJECT;
using PDEVICE_OBJECT = DEVICE_OBJECT*;

enum CM_RESOURCE_TYPE : UCHAR { CmResourceTypeNull = 0, CmResourceTypePort = 1, CmResourceTypeInterrupt = 2,
                                CmResourceTypeMemory = 3 };
enum CM_SHARE_DISPOSITION : UCHAR { CmResourceShareUndetermined = 0, CmResourceShareDeviceExclusive = 1,
                                    CmResourceShareDriverExclusive = 2, CmResourceShareShared = 3 };
constexpr USHORT CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE = 0, CM_RESOURCE_INTERRUPT_LATCHED = 1;
constexpr USHORT CM_RESOURCE_MEMORY_READ_WRITE = 0;

struct CM_PARTIAL_RESOURCE_DESCRIPTOR {
  UCHAR Type;
  UCHAR ShareDisposition;
  USHORT Flags;
  union {
    struct {
      PHYSICAL_ADDRESS Start;
      ULONG Length;
    } Memory;
    struct {
      ULONG Level;
      ULONG Vector;
      KAFFINITY Affinity;
    } Interrupt;
  } u;
};

struct CM_PARTIAL_RESOURCE_LIST {
  USHORT Version;
  USHORT Revision;
  ULONG Count;
  CM_PARTIAL_RESOURCE_DESCRIPTOR PartialDescriptors[1];
};

struct CM_FULL_RESOURCE_DESCRIPTOR {
  INTERFACE_TYPE InterfaceType;
  ULONG BusNumber;
  CM_PARTIAL_RESOURCE_LIST PartialResourceList;
};

struct CM_RESOURCE_LIST {
  ULONG Count;
  CM_FULL_RESOURCE_DESCRIPTOR List[1];
};
using PCM_RESOURCE_LIST = CM_RESOURCE_LIST*;

constexpr NTSTATUS STATUS_CONFLICTING_ADDRESSES = static_cast<NTSTATUS>(0xC0000018u);

/// Assigns the slot's BAR0 a free bus address (unless it has one), enables its memory space and bus mastering, and
/// answers one full descriptor: a memory descriptor for the window, then an interrupt descriptor (level and vector
/// the interrupt line byte) when the device has an interrupt pin. The slot is then the caller's (the driver, or
/// the device object when given): another owner's claim gets STATUS_CONFLICTING_ADDRESSES, the same owner's gets
/// the resources again. STATUS_NO_SUCH_DEVICE for an empty slot or a missing bus. The list is the caller's to free
/// with std::free.
[[nodiscard]] NTSTATUS HalAssignSlotResources(PUNICODE_STRING RegistryPath, PUNICODE_STRING DriverClassName,
                                              PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT DeviceObject,
                                              INTERFACE_TYPE BusType, ULONG BusNumber, ULONG SlotNumber,
                                              PCM_RESOURCE_LIST* AllocatedResources);

/// Reports the resources that a driver (DriverList) or, with DeviceObject, one of its devices (DeviceList) uses;
/// the report replaces that owner's earlier claims. A PCI memory descriptor claims the slot whose window holds its
/// start; other descriptors claim nothing. So an empty list (null, or without descriptors) gives back every claim
/// of the owner. A slot that another owner holds gives STATUS_CONFLICTING_ADDRESSES with *ConflictDetected TRUE,
/// and nothing changes; OverrideConflict does not change that, since a slot has one owner. A list that runs past
/// its size gives STATUS_INVALID_PARAMETER.
[[nodiscard]] NTSTATUS IoReportResourceUsage(PUNICODE_STRING DriverClassName, PDRIVER_OBJECT DriverObject,
                                             PCM_RESOURCE_LIST DriverList, ULONG DriverListSize,
                                             PDEVICE_OBJECT DeviceObject, PCM_RESOURCE_LIST DeviceList,
                                             ULONG DeviceListSize, BOOLEAN OverrideConflict,
                                             PBOOLEAN ConflictDetected);
