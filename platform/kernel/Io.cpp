#include "platform/kernel/Io.h"

#include <cstring>
#include <cwchar>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/SpinLock.h"

namespace {

// A device object with what the driver does not see: its name and its extension's memory.
struct DeviceAllocation {
  DEVICE_OBJECT object{};
  std::wstring name;
  std::unique_ptr<std::max_align_t[]> extension;
};

struct ObjectNames {
  std::mutex mutex;
  std::map<std::wstring, DeviceAllocation*> devices;  // by "\Device\..." name; unnamed devices are not here
  std::map<PDEVICE_OBJECT, std::unique_ptr<DeviceAllocation>> objects;
  std::map<std::wstring, std::wstring> links;         // "\DosDevices\NAME" -> device name
};

ObjectNames& Names() {
  static ObjectNames* names = new ObjectNames;  // never destroyed: drivers may unload while the process exits
  return *names;
}

KSPIN_LOCK g_cancelSpinLock;

std::wstring ToWString(const UNICODE_STRING* s) {
  if (!s || !s->Buffer) return {};
  return std::wstring(s->Buffer, s->Length / sizeof(WCHAR));
}

}  // namespace

void RtlInitUnicodeString(PUNICODE_STRING destination, PCWSTR source) {
  const size_t bytes = source ? std::wcslen(source) * sizeof(WCHAR) : 0;
  destination->Length = static_cast<USHORT>(bytes);
  destination->MaximumLength = static_cast<USHORT>(source ? bytes + sizeof(WCHAR) : 0);
  destination->Buffer = const_cast<PWSTR>(source);
}

PVOID MmGetSystemAddressForMdl(PMDL mdl) { return mdl->MappedSystemVa; }

PVOID MmGetMdlVirtualAddress(PMDL mdl) { return static_cast<char*>(mdl->StartVa) + mdl->ByteOffset; }

ULONG MmGetMdlByteCount(PMDL mdl) { return mdl->ByteCount; }

NTSTATUS IoCreateDevice(PDRIVER_OBJECT driverObject, ULONG deviceExtensionSize, PUNICODE_STRING deviceName,
                        DEVICE_TYPE deviceType, ULONG deviceCharacteristics, BOOLEAN exclusive,
                        PDEVICE_OBJECT* deviceObject) {
  auto allocation = std::make_unique<DeviceAllocation>();
  allocation->name = ToWString(deviceName);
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
  if (!names.links.emplace(ToWString(symbolicLinkName), ToWString(deviceName)).second) {
    return STATUS_OBJECT_NAME_COLLISION;
  }
  return STATUS_SUCCESS;
}

NTSTATUS IoDeleteSymbolicLink(PUNICODE_STRING symbolicLinkName) {
  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  return names.links.erase(ToWString(symbolicLinkName)) != 0 ? STATUS_SUCCESS : STATUS_OBJECT_NAME_NOT_FOUND;
}

PDRIVER_CANCEL IoSetCancelRoutine(PIRP irp, PDRIVER_CANCEL cancelRoutine) {
  return irp->CancelRoutine.exchange(cancelRoutine, std::memory_order_acq_rel);
}

void IoAcquireCancelSpinLock(PKIRQL irql) { KeAcquireSpinLock(&g_cancelSpinLock, irql); }

void IoReleaseCancelSpinLock(KIRQL irql) { KeReleaseSpinLock(&g_cancelSpinLock, irql); }

namespace qv::kernel {

std::vector<DosDeviceLink> DosDeviceLinks(PDRIVER_OBJECT driverObject) {
  static constexpr std::wstring_view kDosPrefixes[] = {L"\\DosDevices\\", L"\\??\\"};
  ObjectNames& names = Names();
  std::lock_guard lock(names.mutex);
  std::vector<DosDeviceLink> out;
  for (const auto& [link, target] : names.links) {
    auto device = names.devices.find(target);
    if (device == names.devices.end() || device->second->object.DriverObject != driverObject) continue;
    for (std::wstring_view prefix : kDosPrefixes) {
      if (link.rfind(prefix, 0) != 0) continue;
      std::string name;
      for (wchar_t c : link.substr(prefix.size())) name.push_back(static_cast<char>(c));  // device names are ASCII
      out.push_back({std::move(name), &device->second->object});
    }
  }
  return out;
}

}  // namespace qv::kernel
