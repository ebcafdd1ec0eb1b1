#include "platform/kernel/Io.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/SpinLock.h"

namespace {

// A device object with what the driver does not see: its name and its extension's memory.
struct DeviceAllocation {
  DEVICE_OBJECT object{};
  std::u16string name;
  std::unique_ptr<std::max_align_t[]> extension;
};

struct ObjectNames {
  std::mutex mutex;
  std::map<std::u16string, DeviceAllocation*> devices;  // by "\Device\..." name; unnamed devices are not here
  std::map<PDEVICE_OBJECT, std::unique_ptr<DeviceAllocation>> objects;
  std::map<std::u16string, std::u16string> links;         // "\DosDevices\NAME" -> device name
};

ObjectNames& Names() {
  static ObjectNames* names = new ObjectNames;  // never destroyed: drivers may unload while the process exits
  return *names;
}

KSPIN_LOCK g_cancelSpinLock;

std::u16string ToU16String(const UNICODE_STRING* s) {
  if (!s || !s->Buffer) return {};
  return std::u16string(s->Buffer, s->Length / sizeof(WCHAR));
}

}  // namespace

void MmInitializeMdl(PMDL mdl, PVOID base, size_t length) {
  const auto address = reinterpret_cast<uintptr_t>(base);
  *mdl = MDL{};
  mdl->StartVa = reinterpret_cast<PVOID>(address & ~uintptr_t{PAGE_SIZE - 1});
  mdl->ByteOffset = static_cast<ULONG>(address & (PAGE_SIZE - 1));
  mdl->ByteCount = static_cast<ULONG>(length);
  mdl->MappedSystemVa = base;
}

PVOID MmGetSystemAddressForMdl(PMDL mdl) { return mdl->MappedSystemVa; }

PVOID MmGetMdlVirtualAddress(PMDL mdl) { return static_cast<char*>(mdl->StartVa) + mdl->ByteOffset; }

ULONG MmGetMdlByteCount(PMDL mdl) { return mdl->ByteCount; }

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING deviceName,
                        DEVICE_TYPE deviceType, ULONG deviceCharacteristics, BOOLEAN exclusive,
                        PDEVICE_OBJECT* deviceObject) {
  auto allocation = std::make_unique<DeviceAllocation>();
  allocation->name = ToU16String(deviceName);
  const size_t units = (deviceExtensionSize + sizeof(std::max_align_t) - 1) / sizeof(std::max_align_t);
  if (units != 0) {
    // Every byte zero: value-initialising max_align_t need not clear its padding.
    allocation->extension = std::make_unique_for_overwrite<std::max_align_t[]>(units);
    std::memset(allocation->extension.get(), 0, units * sizeof(std::max_align_t));
  }
  DEVICE_OBJECT& object = allocation->object;
  object.DriverObject = driverObject;
  object.DeviceType = deviceType;
  object.Characteristics = deviceCharacteristics;
  object.Flags = exclusive ? DO_EXCLUSIVE : 0;
  object.DeviceExtension = allocation->extension.get();

  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  if (!allocation->name.empty() && !names.devices.emplace(allocation->name, allocation.get()).second) {
    return STATUS_OBJECT_NAME_COLLISION;
  }
  object.NextDevice = driverObject->DeviceObject;
  driverObject->DeviceObject = &object;
  *deviceObject = &object;
  names.objects.emplace(&object, std::move(allocation));
  return STATUS_SUCCESS;
}

void IoDeleteDevice(PDEVICE_OBJECT deviceObject) {
  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  auto it = names.objects.find(deviceObject);
  if (it == names.objects.end()) qv::kernel::BugCheck("IoDeleteDevice of an unknown device object");
  for (PDEVICE_OBJECT* link = &deviceObject->DriverObject->DeviceObject; *link; link = &(*link)->NextDevice) {
    if (*link == deviceObject) {
      *link = deviceObject->NextDevice;
      break;
    }
  }
  if (!it->second->name.empty()) names.devices.erase(it->second->name);
  names.objects.erase(it);
}

NTSTATUS IoCreateSymbolicLink(PUNICODE_STRING symbolicLinkName, PUNICODE_STRING deviceName) {
  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  if (!names.links.emplace(ToU16String(symbolicLinkName), ToU16String(deviceName)).second) {
    return STATUS_OBJECT_NAME_COLLISION;
  }
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING symbolicLinkName) {
  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  return names.links.erase(ToU16String(symbolicLinkName)) != 0 ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL cancelRoutine) {
  return irp->CancelRoutine.exchange(cancelRoutine, std::memory_order_acq_rel);
}

void IoAcquireCancelSpinLock(PKIRQL irql) { KeAcquireSpinLock(&g_cancelSpinLock, irql); }

void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&g_cancelSpinLock, irql); }

namespace qv::kernel {

namespace {

// Device names are ASCII.
std::string ToAscii(std::u16string_view text) {
  std::string out;
  for (char16_t c : text) out.push_back(static_cast<char>(c));
  return out;
}

}  // namespace

std::optional<DeviceObjectInfo> FindDeviceObject(const void* object) {
  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  auto it = names.objects.find(static_cast<PDEVICE_OBJECT>(const_cast<void*>(object)));
  if (it == names.objects.end()) return std::nullopt;
  return DeviceObjectInfo{ToAscii(it->second->name), it->second->object.DriverObject};
}

std::vector<DosDeviceLink> DosDeviceLinks(PDRIVER_OBJECT driverObject) {
  static constexpr std::u16string_view kDosPrefixes[] = {u"\\DosDevices\\", u"\\??\\"};
  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  std::vector<DosDeviceLink> out;
  for (const auto& [link, target] : names.links) {
    auto device = names.devices.find(target);
    if (device == names.devices.end() || device->second->object.DriverObject != driverObject) continue;
    for (std::u16string_view prefix : kDosPrefixes) {
      if (link.rfind(prefix, 0) != 0) continue;
      out.push_back({ToAscii(std::u16string_view(link).substr(prefix.size())), &device->second->object});
    }
  }
  return out;
}

}  // namespace qv::kernel
