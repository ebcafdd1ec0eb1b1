#include "platform/kernel/HalBus.h"

#include <cstring>

#include "platform/kernel/Irql.h"
#include "platform/kernel/PciBus.h"

using qv::kernel::PciBus;
using qv::kernel::PciDeviceModel;

namespace {

// Device levels of PCI interrupts: one per line, above dispatch level and below the profile level.
constexpr KIRQL kLowestPciIrql = DISPATCH_LEVEL + 1;

// The device at the slot, or null; *busFound tells a missing bus from an empty slot.
PciDeviceModel* FindSlot(BUS_DATA_TYPE type, ULONG busNumber, ULONG slotNumber, bool* busFound) {
  *busFound = false;
  if (type != PCIConfiguration) return nullptr;
  PciBus* bus = PciBus::Find(busNumber);
  if (bus == nullptr) return nullptr;
  *busFound = true;
  PCI_SLOT_NUMBER slot;
  slot.u.AsULONG = slotNumber;
  return bus->At(slot.u.bits.DeviceNumber, slot.u.bits.FunctionNumber);
}

}  // namespace

ULONG HalGetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer, ULONG Offset,
                            ULONG Length) {
  bool busFound = false;
  PciDeviceModel* model = FindSlot(BusDataType, BusNumber, SlotNumber, &busFound);
  if (!busFound) return 0;
  if (model == nullptr) {
    // No device decodes the cycle: the bus reads all ones, which the caller sees as an invalid vendor.
    if (Offset == 0 && Length >= sizeof(USHORT)) std::memcpy(Buffer, &PCI_INVALID_VENDORID, sizeof(USHORT));
    return sizeof(USHORT);
  }
  return model->ConfigSpace().Read(Offset, Buffer, Length);
}

ULONG HalGetBusData(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer, ULONG Length) {
  return HalGetBusDataByOffset(BusDataType, BusNumber, SlotNumber, Buffer, 0, Length);
}

ULONG HalSetBusDataByOffset(BUS_DATA_TYPE BusDataType, ULONG BusNumber, ULONG SlotNumber, PVOID Buffer, ULONG Offset,
                            ULONG Length) {
  bool busFound = false;
  PciDeviceModel* model = FindSlot(BusDataType, BusNumber, SlotNumber, &busFound);
  if (model == nullptr) return 0;
  return model->ConfigSpace().Write(Offset, Buffer, Length);
}

BOOLEAN HalTranslateBusAddress(INTERFACE_TYPE InterfaceType, ULONG BusNumber, PHYSICAL_ADDRESS BusAddress,
                               ULONG* AddressSpace, PPHYSICAL_ADDRESS TranslatedAddress) {
  if (InterfaceType != PCIBus || PciBus::Find(BusNumber) == nullptr) return FALSE;
  if (*AddressSpace > 1) return FALSE;
  *TranslatedAddress = BusAddress;
  return TRUE;
}

ULONG HalGetInterruptVector(INTERFACE_TYPE InterfaceType, ULONG BusNumber, ULONG BusInterruptLevel,
                            ULONG /*BusInterruptVector*/, PKIRQL Irql, KAFFINITY* Affinity) {
  if (InterfaceType != PCIBus || PciBus::Find(BusNumber) == nullptr) return 0;
  if (BusInterruptLevel >= PROFILE_LEVEL - kLowestPciIrql) return 0;
  *Irql = static_cast<KIRQL>(kLowestPciIrql + BusInterruptLevel);
  *Affinity = 1;
  return qv::kernel::PciInterruptVector(BusInterruptLevel);
}
