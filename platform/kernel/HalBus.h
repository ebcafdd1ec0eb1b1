#pragma once
// The HAL's bus routines for PCI: configuration space by slot, bus addresses and interrupt vectors. They reach the
// device models through the registered PciBus objects.

#include "platform/kernel/NtDefs.h"

enum INTERFACE_TYPE { Internal = 0, Isa = 1, Eisa = 2, MicroChannel = 3, TurboChannel = 4, PCIBus = 5 };
enum BUS_DATA_TYPE { Cmos = 0, EisaConfiguration = 1, Pos = 2, CbusConfiguration = 3, PCIConfiguration = 4 };

using PHYSICAL_ADDRESS = LARGE_INTEGER;
using PPHYSICAL_ADDRESS = PHYSICAL_ADDRESS*;

/// A slot number as HalGetBusData takes it: the device in the low five bits, the function in the next three.
struct PCI_SLOT_NUMBER {
  union {
    struct {
      ULONG DeviceNumber : 5;
      ULONG FunctionNumber : 3;
      ULONG Reserved : 24;
    } bits;
    ULONG AsULONG;
  } u;
};

/// The vendor ID an empty slot answers with.
constexpr USHORT PCI_INVALID_VENDORID = 0xFFFF;
/// The bytes of the header common to all PCI devices.
constexpr ULONG PCI_COMMON_HDR_LENGTH = 64;

/// The configuration header of a type-0 function, laid out as the hardware has it.
struct PCI_COMMON_CONFIG {
  USHORT VendorID;
  USHORT DeviceID;
  USHORT Command;
  USHORT Status;
  UCHAR RevisionID;
  UCHAR ProgIf;
  UCHAR SubClass;
  UCHAR BaseClass;
  UCHAR CacheLineSize;
  UCHAR LatencyTimer;
  UCHAR HeaderType;
  UCHAR BIST;
  struct {
    ULONG BaseAddresses[6];
    ULONG CIS;
    USHORT SubVendorID;
    USHORT SubSystemID;
    ULONG ROMBaseAddress;
    UCHAR CapabilitiesPtr;
    UCHAR Reserved1[3];
    ULONG Reserved2;
    UCHAR InterruptLine;
    UCHAR InterruptPin;
    UCHAR MinimumGrant;
    UCHAR MaximumLatency;
  } type0;
  UCHAR DeviceSpecific[192];
};
static_assert(sizeof(PCI_COMMON_CONFIG) == 256);

/// Reads `Length` bytes of the slot's configuration space from `Offset`; the number of bytes read. A bus that
/// does not exist, or another bus data type, gives 0; an empty slot gives 2, with PCI_INVALID_VENDORID as the
/// vendor when the buffer holds it.
ULONG HalGetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer, ULONG Offset,
                            ULONG Length);
/// HalGetBusDataByOffset from offset 0.
ULONG HalGetBusData(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer, ULONG Length);
/// Writes through the device's write mask; the number of bytes taken, 0 for a missing bus or an empty slot.
ULONG HalSetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer, ULONG Offset,
                            ULONG Length);

/// A PCI bus address is the same address to the processor, in memory space (*AddressSpace 0) or I/O space (1).
/// FALSE for a bus that is not PCI or does not exist.
BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE InterfaceType, ULONG BusNumber, PHYSICAL_ADDRESS BusAddress,
                               ULONG* AddressSpace, PPHYSICAL_ADDRESS TranslatedAddress);

/// The kernel vector of a PCI bus interrupt (the interrupt line byte), its device level and processors. 0 for a bus
/// that is not PCI or does not exist.
ULONG HalGetInterruptVector(INTERFACE_TYPE InterfaceType, ULONG BusNumber, ULONG BusInterruptLevel,
                            ULONG BusInterruptVector, PKIRQL Irql, KAFFINITY* Affinity);
