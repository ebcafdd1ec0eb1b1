#include "platform/kernel/SlotResources.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/kernel/PciBus.h"

using qv::kernel::PciBus;
using qv::kernel::PciConfigSpace;
using qv::kernel::PciDeviceModel;

namespace {

// Bus memory handed to BARs that have none, upwards from here.
constexpr ULONG kPciMemoryBase = 0xE0000000;

std::mutex g_memoryMutex;
ULONG g_nextMemory = kPciMemoryBase;   // guarded by g_memoryMutex

// The slots that the PCI memory descriptors of `list` name; false when the list runs past its `size` bytes.
bool NamedSlots(const CM_RESOURCE_LIST* list, ULONG size, std::vector<PciBus::Slot>* slots) {
  if (list == nullptr || size == 0) return true;
  if (size < offsetof(CM_RESOURCE_LIST, List)) return false;
  const auto* bytes = reinterpret_cast<const UCHAR*>(list);
  constexpr size_t kFullHead = offsetof(CM_FULL_RESOURCE_DESCRIPTOR, PartialResourceList.PartialDescriptors);
  size_t at = offsetof(CM_RESOURCE_LIST, List);
  for (ULONG f = 0; f < list->Count; ++f) {
    if (size - at < kFullHead) return false;
    const auto* full = reinterpret_cast<const CM_FULL_RESOURCE_DESCRIPTOR*>(bytes + at);
    const ULONG count = full->PartialResourceList.Count;
    if ((size - at - kFullHead) / sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR) < count) return false;
    for (ULONG p = 0; p < count; ++p) {
      const CM_PARTIAL_RESOURCE_DESCRIPTOR& partial = full->PartialResourceList.PartialDescriptors[p];
      if (full->InterfaceType != PCIBus || partial.Type != CmResourceTypeMemory) continue;
      ULONG device = 0;
      const PciBus* bus = PciBus::FindSlotByMemoryAddress(static_cast<ULONGLONG>(partial.u.Memory.Start.QuadPart),
                                                          &device);
      if (bus == nullptr || bus->Number() != full->BusNumber) continue;
      const PciBus::Slot slot{bus->Number(), device};
      if (std::find(slots->begin(), slots->end(), slot) == slots->end()) slots->push_back(slot);
    }
    at += kFullHead + count * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  }
  return true;
}

}  // namespace

NTSTATUS HalAssignSlotResources(PUNICODE_STRING /*RegistryPath*/, PUNICODE_STRING /*DriverClassName*/,
                                PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT DeviceObject, INTERFACE_TYPE BusType,
                                ULONG BusNumber, ULONG SlotNumber, PCM_RESOURCE_LIST* AllocatedResources) {
  if (BusType != PCIBus) return STATUS_NOT_IMPLEMENTED;
  PciBus* bus = PciBus::Find(BusNumber);
  PCI_SLOT_NUMBER slot;
  slot.u.AsULONG = SlotNumber;
  PciDeviceModel* model = bus == nullptr ? nullptr : bus->At(slot.u.bits.DeviceNumber, slot.u.bits.FunctionNumber);
  if (model == nullptr) return STATUS_NO_SUCH_DEVICE;
  PciConfigSpace& config = model->ConfigSpace();

  const void* owner = DeviceObject != nullptr ? static_cast<const void*>(DeviceObject) : DriverObject;
  ULONG base = 0;
  {
    if (!bus->Claim(slot.u.bits.DeviceNumber, owner)) return STATUS_CONFLICTING_ADDRESSES;
    std::lock_guard lock(g_memoryMutex);
    base = config.Bar0Base();
    if (base == 0) {
      const ULONG size = config.Bar0Size();
      base = (g_nextMemory + size - 1) & ~(size - 1);
      g_nextMemory = base + size;
      config.Write(PciConfigSpace::kBar0, &base, sizeof base);
    }
  }
  USHORT command = 0;
  config.Read(PciConfigSpace::kCommand, &command, sizeof command);
  command |= PciConfigSpace::kCommandMemorySpace | PciConfigSpace::kCommandBusMaster;
  config.Write(PciConfigSpace::kCommand, &command, sizeof command);

  UCHAR pin = 0;
  config.Read(PciConfigSpace::kInterruptPin, &pin, 1);
  const ULONG count = pin != 0 ? 2 : 1;
  const size_t bytes = sizeof(CM_RESOURCE_LIST) + (count - 1) * sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);
  auto* list = static_cast<PCM_RESOURCE_LIST>(std::calloc(1, bytes));
  if (list == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  list->Count = 1;
  CM_FULL_RESOURCE_DESCRIPTOR& full = list->List[0];
  full.InterfaceType = PCIBus;
  full.BusNumber = BusNumber;
  full.PartialResourceList.Version = 1;
  full.PartialResourceList.Revision = 1;
  full.PartialResourceList.Count = count;
  CM_PARTIAL_RESOURCE_DESCRIPTOR* descriptor = full.PartialResourceList.PartialDescriptors;
  descriptor->Type = CmResourceTypeMemory;
  descriptor->ShareDisposition = CmResourceShareDeviceExclusive;
  descriptor->Flags = CM_RESOURCE_MEMORY_READ_WRITE;
  descriptor->u.Memory.Start.QuadPart = base;
  descriptor->u.Memory.Length = config.Bar0Size();
  if (pin != 0) {
    ++descriptor;
    descriptor->Type = CmResourceTypeInterrupt;
    descriptor->ShareDisposition = CmResourceShareShared;
    descriptor->Flags = CM_RESOURCE_INTERRUPT_LEVEL_SENSITIVE;
    descriptor->u.Interrupt.Level = config.InterruptLineValue();
    descriptor->u.Interrupt.Vector = config.InterruptLineValue();
    descriptor->u.Interrupt.Affinity = 1;
  }
  *AllocatedResources = list;
  return STATUS_SUCCESS;
}

NTSTATUS IoReportResourceUsage(PUNICODE_STRING /*DriverClassName*/, PDRIVER_OBJECT DriverObject,
                               PCM_RESOURCE_LIST DriverList, ULONG DriverListSize, PDEVICE_OBJECT DeviceObject,
                               PCM_RESOURCE_LIST DeviceList, ULONG DeviceListSize, BOOLEAN /*OverrideConflict*/,
                               PBOOLEAN ConflictDetected) {
  if (ConflictDetected != nullptr) *ConflictDetected = FALSE;
  const void* owner = DeviceObject != nullptr ? static_cast<const void*>(DeviceObject) : DriverObject;
  if (owner == nullptr) return STATUS_INVALID_PARAMETER;
  std::vector<PciBus::Slot> named;
  const bool whole = DeviceObject != nullptr ? NamedSlots(DeviceList, DeviceListSize, &named)
                                             : NamedSlots(DriverList, DriverListSize, &named);
  if (!whole) return STATUS_INVALID_PARAMETER;

  std::vector<PciBus::Slot> taken;  // claimed by this report, to be given back if a later slot conflicts
  for (const PciBus::Slot& slot : named) {
    PciBus* bus = PciBus::Find(slot.bus);
    if (bus == nullptr) continue;
    const bool held = bus->Holds(slot.device, owner);
    if (!bus->Claim(slot.device, owner)) {
      for (const PciBus::Slot& back : taken) {
        if (PciBus* takenBus = PciBus::Find(back.bus)) takenBus->Release(back.device, owner);
      }
      if (ConflictDetected != nullptr) *ConflictDetected = TRUE;
      return STATUS_CONFLICTING_ADDRESSES;
    }
    if (!held) taken.push_back(slot);
  }
  PciBus::ReleaseClaims(owner, named);
  return STATUS_SUCCESS;
}
