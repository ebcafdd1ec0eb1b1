#include "driver/KaiStartup.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>

#include "driver/KaiDispatch.h"
#include "driver/KaiIsr.h"
#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"
#include "driver/KaiQueue.h"
#include "driver/KaiRegistry.h"
#include "platform/kernel/Adapter.h"
#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/HalBus.h"
#include "platform/kernel/Machine.h"
#include "platform/kernel/SlotResources.h"
#include "platform/kernel/ZwRegistry.h"

namespace {

using qv::driver::LogEvent;
using qv::driver::LogVerbose;
using qv::driver::StateOf;

using qv::driver::kConfigBar0;

// The configuration dword the verbose set-up logs.
constexpr ULONG kConfigInterruptDword = 60;  // interrupt line and pin, minimum grant, maximum latency

// The adapter: one transfer of up to 1 MB, 32 bits wide (DMA_WIDTH Width32Bits).
constexpr ULONG kDmaMaximumLength = 0x100000;
constexpr ULONG kDmaWidth32Bits = 2;

// A device or link name in the buffer size the driver builds them in.
struct NameBuffer {
  NameBuffer() = default;
  NameBuffer(const NameBuffer&) = delete;
  NameBuffer& operator=(const NameBuffer&) = delete;

  WCHAR buffer[qv::driver::kNameBufferBytes / sizeof(WCHAR)];
  UNICODE_STRING string{0, qv::driver::kNameBufferBytes, buffer};
};

bool IsKaiBoard(const PCI_COMMON_CONFIG& config) {
  return config.VendorID == qv::driver::kVendorId && config.DeviceID == qv::driver::kDeviceId &&
         config.type0.SubVendorID == qv::driver::kSubsystemVendorId &&
         config.type0.SubSystemID == qv::driver::kSubsystemId;
}

void DeleteLinks(ULONG deviceNumber) {
  for (PCWSTR baseName : {u"KaiEncoder", u"QvMpg"}) {
    NameBuffer link;
    if (NT_SUCCESS(Kai_MakeDeviceName(&link.string, u"\\DosDevices\\", baseName, deviceNumber))) {
      (void)IoDeleteSymbolicLink(&link.string);
    }
  }
}

// Gives the device's claim of its slot back, so that the slot can be claimed again after an unload or a failed
// set-up: an empty report for the device replaces what it claimed.
void ReportNoResources(PDRIVER_OBJECT driver, PDEVICE_OBJECT device) {
  CM_RESOURCE_LIST empty{};
  BOOLEAN conflict = FALSE;
  (void)IoReportResourceUsage(nullptr, driver, nullptr, 0, device, &empty, sizeof empty, FALSE, &conflict);
}

}  // namespace

void qv::driver::RegisterQvMpgDriver() { qv::kernel::RegisterDriver(kServiceName, DriverEntry); }

NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath) {
  using namespace qv::driver;
  qv::kernel::ErrorLog::Instance().RegisterMessages(DriverObject, kDriverName, kMessageTable);
  SetServiceKey(RegistryPath);

  // The subkey's mere presence makes the driver verbose.
  BOOLEAN verbose = FALSE;
  HANDLE debugLog = nullptr;
  if (NT_SUCCESS(OpenSubKey(RegistryPath, u"DebugLog", KEY_READ, &debugLog))) {
    (void)ZwClose(debugLog);
    verbose = TRUE;
  }

  Kai_Search_and_Initialize(DriverObject, RegistryPath, verbose);
  WriteKaiCount_toRegistry(DriverObject, RegistryPath, verbose);
  if (DriverObject->DeviceObject == nullptr) {
    LogEvent(DriverObject, kEventHardware, "Kai Device not found");
    qv::kernel::ErrorLog::Instance().UnregisterMessages(DriverObject);
    return STATUS_NO_SUCH_DEVICE;
  }

  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_READ, IRP_MJ_WRITE, IRP_MJ_DEVICE_CONTROL, IRP_MJ_CLEANUP}) {
    DriverObject->MajorFunction[major] = KaiDispatch;
  }
  DriverObject->DriverUnload = KaiUnload;
  LogVerbose(verbose, DriverObject, kEventDriverEntry, "Exit from DriverEntry successfully");
  return STATUS_SUCCESS;
}

void Kai_Search_and_Initialize(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath, BOOLEAN Verbose) {
  using namespace qv::driver;
  ULONG deviceNumber = 0;
  for (ULONG bus = 0; bus < kScanBuses; ++bus) {
    for (ULONG device = 0; device < kScanDevices; ++device) {
      PCI_SLOT_NUMBER slot{};
      slot.u.bits.DeviceNumber = device;
      slot.u.bits.FunctionNumber = 0;
      PCI_COMMON_CONFIG config{};
      const ULONG bytes = HalGetBusData(PCIConfiguration, bus, slot.u.AsULONG, &config, PCI_COMMON_HDR_LENGTH);
      if (bytes == 0) break;  // no such bus
      if (bytes == 2) continue;  // an empty slot
      if (bytes != PCI_COMMON_HDR_LENGTH) {
        const ULONG dump[4] = {bus, slot.u.AsULONG, deviceNumber, bytes};
        LogEvent(DriverObject, kEventInternal, "HalGetBusData returns Strange Status Value", sizeof dump, dump);
        continue;
      }
      if (!IsKaiBoard(config)) continue;
      // The number goes with the board whether its set-up succeeds or not: the manager keeps what it learns of a
      // board (its download mode) under the board's number.
      (void)Kai_Initialize_Device(DriverObject, bus, slot.u.AsULONG, deviceNumber, RegistryPath, Verbose);
      ++deviceNumber;
    }
  }
}

NTSTATUS Kai_Initialize_Device(PDRIVER_OBJECT DriverObject, ULONG BusNumber, ULONG SlotNumber, ULONG DeviceNumber,
                               PUNICODE_STRING RegistryPath, BOOLEAN Verbose) {
  using namespace qv::driver;
  NameBuffer deviceName;
  NTSTATUS status = Kai_MakeDeviceName(&deviceName.string, u"\\Device\\", u"QvMpg", DeviceNumber);
  if (!NT_SUCCESS(status)) return status;
  PDEVICE_OBJECT device = nullptr;
  status = IoCreateDevice(DriverObject, sizeof(KAI_DEVICE_STATE), &deviceName.string, kDeviceType, 0, TRUE, &device);
  if (!NT_SUCCESS(status)) return status;
  // Reads reach the driver as locked pages, which the board fills by bus-master DMA.
  device->Flags |= DO_DIRECT_IO;
  LogVerbose(Verbose, device, kEventDriverEntry, "IoCreateDevice Success");

  PKAI_DEVICE_STATE state = StateOf(device);
  state->BusNumber = BusNumber;
  state->SlotNumber = SlotNumber;
  state->DeviceNumber = DeviceNumber;
  state->DeviceObject = device;
  state->Verbose = Verbose;
  KeInitializeSpinLock(&state->InterruptLock);

  PCM_RESOURCE_LIST resources = nullptr;
  bool claimed = false;
  bool linked = false;
  // Logs `text` (when given), gives back what the board had acquired and returns `result`.
  auto fail = [&](const char* text, ULONG code, NTSTATUS result) {
    if (text != nullptr) LogEvent(device, code, text);
    if (state->InterruptConnected) {
      IoDisconnectInterrupt(state->InterruptObject);
      state->InterruptConnected = FALSE;
    }
    if (linked) DeleteLinks(DeviceNumber);
    if (state->Mapped) {
      MmUnmapIoSpace(const_cast<ULONG*>(state->Registers), state->RegisterLength);
      state->Mapped = FALSE;
    }
    if (claimed) ReportNoResources(DriverObject, device);
    std::free(resources);
    IoDeleteDevice(device);
    return result;
  };

  UNICODE_STRING subKeyName{};
  status = MakeSubKeyName_ForEachKaiDevice(device, RegistryPath, DeviceNumber, &subKeyName);
  if (!NT_SUCCESS(status)) return fail(nullptr, 0, status);
  status = HalAssignSlotResources(&subKeyName, nullptr, DriverObject, device, PCIBus, BusNumber, SlotNumber,
                                  &resources);
  std::free(subKeyName.Buffer);
  if (!NT_SUCCESS(status)) return fail("HalAssignSlotResources failed", kEventInternal, status);
  claimed = true;
  LogVerbose(Verbose, device, kEventDriverEntry, "HalAssignSlotResources success");

  // The window is mapped as soon as it is found; the interrupt is connected last, when the state is ready for it.
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* interrupt = nullptr;
  bool memory = false;
  const CM_FULL_RESOURCE_DESCRIPTOR* full = resources->List;
  for (ULONG f = 0; f < resources->Count; ++f) {
    const CM_PARTIAL_RESOURCE_LIST& partials = full->PartialResourceList;
    for (ULONG p = 0; p < partials.Count; ++p) {
      const CM_PARTIAL_RESOURCE_DESCRIPTOR& descriptor = partials.PartialDescriptors[p];
      switch (descriptor.Type) {
        case CmResourceTypeInterrupt:
          if (interrupt != nullptr) {
            return fail("HalAssignSlotResources returns extra INT resource", kEventInternal, STATUS_UNSUCCESSFUL);
          }
          interrupt = &descriptor;
          break;
        case CmResourceTypeMemory:
          if (memory) {
            return fail("HalAssignSlotResources returns extra Memory resource", kEventInternal,
                        STATUS_UNSUCCESSFUL);
          }
          memory = true;
          state->RegisterBusAddress = descriptor.u.Memory.Start;
          state->RegisterLength = descriptor.u.Memory.Length;
          if (!Kai_MapMemSpace(state, Verbose)) {
            return fail("MapMemSpace fail", kEventInternal, STATUS_INSUFFICIENT_RESOURCES);
          }
          break;
        default:
          LogVerbose(Verbose, device, kEventWarning, "HalAssignSlotResources pass another resource");
          break;
      }
    }
    // Full descriptors lie one after the other, each as long as its partial list.
    full = reinterpret_cast<const CM_FULL_RESOURCE_DESCRIPTOR*>(partials.PartialDescriptors + partials.Count);
  }
  if (!memory || interrupt == nullptr) {
    return fail("lack of Memory or INT resource", kEventInternal, STATUS_INSUFFICIENT_RESOURCES);
  }

  DEVICE_DESCRIPTION description{};
  description.Version = DEVICE_DESCRIPTION_VERSION;
  description.Master = TRUE;
  description.ScatterGather = TRUE;
  description.DemandMode = FALSE;
  description.AutoInitialize = FALSE;
  description.Dma32BitAddresses = TRUE;
  description.BusNumber = BusNumber;
  description.InterfaceType = PCIBus;
  description.DmaWidth = kDmaWidth32Bits;
  description.MaximumLength = kDmaMaximumLength;
  state->AdapterObject = HalGetAdapter(&description, &state->NumberOfMapRegisters);
  if (state->AdapterObject == nullptr) {
    return fail("HalGetAdapter Fail", kEventConfiguration, STATUS_INSUFFICIENT_RESOURCES);
  }
  LogVerbose(Verbose, device, kEventDriverEntry, "Adapter Object OK (dump is NumberOfMapRegisters)",
             sizeof state->NumberOfMapRegisters, &state->NumberOfMapRegisters);

  const ULONG config = SetLatencyTimer(BusNumber, SlotNumber, kLatencyTimer);
  LogVerbose(Verbose, device, kEventDriverEntry, "CHTY/CLAT/CCLS is", sizeof config, &config);
  if (Verbose) {
    ULONG interruptDword = 0;
    (void)HalGetBusDataByOffset(PCIConfiguration, BusNumber, SlotNumber, &interruptDword, kConfigInterruptDword,
                                sizeof interruptDword);
    LogEvent(device, kEventDriverEntry, "CILP is", sizeof interruptDword, &interruptDword);
  }

  WriteRegister(state, kHctr, 0);

  (void)HalGetBusDataByOffset(PCIConfiguration, BusNumber, SlotNumber, &state->SavedBar0, kConfigBar0,
                              sizeof state->SavedBar0);
  LogVerbose(Verbose, device, kEventDriverEntry, "BaseAdr is", sizeof state->SavedBar0, &state->SavedBar0);

  KeInitializeTimer(&state->DmaTimer);
  KeInitializeDpc(&state->DmaTimerDpc, Kai_DmaTimerDpc, device);
  KeInitializeTimer(&state->AckTimer);
  KeInitializeDpc(&state->AckTimerDpc, Kai_AckTimerDpc, device);
  KeInitializeTimer(&state->FifoWriteTimer);
  KeInitializeDpc(&state->FifoWriteTimerDpc, Kai_FifoWriteTimerDpc, device);
  for (PKSPIN_LOCK lock : {&state->QueueLock, &state->PostQueueLock, &state->IntCauseLock, &state->ReleaseLock}) {
    KeInitializeSpinLock(lock);
  }
  for (PLIST_ENTRY head : {&state->IntCauseList, &state->ReadQueue, &state->NonReadQueue, &state->PostQueue,
                           &state->ReleaseList}) {
    InitializeListHead(head);
  }

  status = Kai_CreateLink(&deviceName.string, DeviceNumber);
  if (!NT_SUCCESS(status)) return fail(nullptr, 0, status);
  linked = true;

  if (!Kai_ConnectInterrupt(device, BusNumber, interrupt->u.Interrupt.Level, interrupt->u.Interrupt.Vector,
                            interrupt->Flags, interrupt->ShareDisposition, Verbose)) {
    return fail("ConnectInterrupt fail", kEventInternal, STATUS_INSUFFICIENT_RESOURCES);
  }

  std::free(resources);
  return STATUS_SUCCESS;
}

BOOLEAN Kai_MapMemSpace(PKAI_DEVICE_STATE State, BOOLEAN Verbose) {
  using namespace qv::driver;
  PDEVICE_OBJECT device = State->DeviceObject;
  LogVerbose(Verbose, device, kEventDriverEntry, "arg to HalTranslateBusAddress", sizeof State->RegisterBusAddress,
             &State->RegisterBusAddress);
  ULONG addressSpace = 0;  // memory space
  PHYSICAL_ADDRESS translated{};
  if (!HalTranslateBusAddress(PCIBus, State->BusNumber, State->RegisterBusAddress, &addressSpace, &translated)) {
    return FALSE;
  }
  LogVerbose(Verbose, device, kEventDriverEntry, "return from HalTranslateBusAddress", sizeof translated,
             &translated);
  State->AddressSpace = static_cast<UCHAR>(addressSpace);
  LogVerbose(Verbose, device, kEventDriverEntry, "kind of resource / VirtualIO (UCHAR)", sizeof State->AddressSpace,
             &State->AddressSpace);

  State->Registers = static_cast<volatile ULONG*>(MmMapIoSpace(translated, State->RegisterLength, MmNonCached));
  if (State->Registers == nullptr) {
    LogEvent(device, kEventInternal, "MmMapIoSpace fail. Cannot map DSP Registers to nonpaged system space");
    return FALSE;
  }
  State->Mapped = TRUE;
  if (Verbose) {
    const auto address = static_cast<ULONG>(reinterpret_cast<uintptr_t>(State->Registers));
    LogEvent(device, kEventDriverEntry, "Virtual Address of DSP Registers", sizeof address, &address);
    ULONG values[7];
    for (ULONG i = 0; i < std::size(values); ++i) values[i] = ReadRegister(State, i * sizeof(ULONG));
    LogEvent(device, kEventDriverEntry, "DSP registers value", sizeof values, values);
  }
  return TRUE;
}

NTSTATUS MakeSubKeyName_ForEachKaiDevice(PDEVICE_OBJECT DeviceObject, PUNICODE_STRING RegistryPath,
                                         ULONG DeviceNumber, PUNICODE_STRING SubKeyName) {
  using namespace qv::driver;
  WCHAR digitsBuffer[11];
  UNICODE_STRING digits{0, sizeof digitsBuffer, digitsBuffer};
  NTSTATUS status = RtlIntegerToUnicodeString(DeviceNumber, 10, &digits);
  if (!NT_SUCCESS(status)) {
    LogEvent(DeviceObject, kEventInternal, "RtlIntegerToUnicodeString fails");
    return status;
  }
  static constexpr WCHAR kDevice[] = u"\\Device";
  const auto bytes = static_cast<USHORT>(RegistryPath->Length + sizeof kDevice + digits.Length);
  SubKeyName->Buffer = static_cast<PWSTR>(std::malloc(bytes));
  if (SubKeyName->Buffer == nullptr) return STATUS_INSUFFICIENT_RESOURCES;
  SubKeyName->Length = 0;
  SubKeyName->MaximumLength = bytes;
  const char* failure = "RtlAppendUnicodeStringToString fails";
  status = RtlAppendUnicodeStringToString(SubKeyName, RegistryPath);
  if (NT_SUCCESS(status)) {
    failure = "RtlAppendUnicodeToString fails";
    status = RtlAppendUnicodeToString(SubKeyName, kDevice);
  }
  if (NT_SUCCESS(status)) {
    failure = "RtlAppendUnicodeStringToString fails";
    status = RtlAppendUnicodeStringToString(SubKeyName, &digits);
  }
  if (!NT_SUCCESS(status)) {
    LogEvent(DeviceObject, kEventInternal, failure);
    std::free(SubKeyName->Buffer);
    SubKeyName->Buffer = nullptr;
  }
  return status;
}

NTSTATUS Kai_MakeDeviceName(PUNICODE_STRING Name, PCWSTR Prefix, PCWSTR BaseName, ULONG Number) {
  WCHAR digitsBuffer[11];
  UNICODE_STRING digits{0, sizeof digitsBuffer, digitsBuffer};
  NTSTATUS status = RtlAppendUnicodeToString(Name, Prefix);
  if (NT_SUCCESS(status)) status = RtlAppendUnicodeToString(Name, BaseName);
  if (NT_SUCCESS(status)) status = RtlIntegerToUnicodeString(Number, 10, &digits);
  if (NT_SUCCESS(status)) status = RtlAppendUnicodeStringToString(Name, &digits);
  return status;
}

NTSTATUS Kai_CreateLink(PUNICODE_STRING DeviceName, ULONG DeviceNumber) {
  NameBuffer first;
  NameBuffer second;
  NTSTATUS firstStatus = Kai_MakeDeviceName(&first.string, u"\\DosDevices\\", u"KaiEncoder", DeviceNumber);
  if (NT_SUCCESS(firstStatus)) firstStatus = IoCreateSymbolicLink(&first.string, DeviceName);
  NTSTATUS status = Kai_MakeDeviceName(&second.string, u"\\DosDevices\\", u"QvMpg", DeviceNumber);
  if (NT_SUCCESS(status)) status = IoCreateSymbolicLink(&second.string, DeviceName);
  if (!NT_SUCCESS(status) && NT_SUCCESS(firstStatus)) (void)IoDeleteSymbolicLink(&first.string);
  return status;
}

BOOLEAN Kai_ConnectInterrupt(PDEVICE_OBJECT DeviceObject, ULONG BusNumber, ULONG Level, ULONG Vector, USHORT Flags,
                             UCHAR ShareDisposition, BOOLEAN Verbose) {
  using namespace qv::driver;
  PKAI_DEVICE_STATE state = StateOf(DeviceObject);
  LogVerbose(Verbose, DeviceObject, kEventDriverEntry, "enter Kai_ConnectInterrupt");
  KeInitializeDpc(&state->DpcForIsr, Kai_DpcForIsr, DeviceObject);

  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  const ULONG vector = HalGetInterruptVector(PCIBus, BusNumber, Level, Vector, &irql, &affinity);
  state->Irql = irql;
  LogVerbose(Verbose, DeviceObject, kEventDriverEntry, "HalGetInterruptVector returned Level is", sizeof irql, &irql);

  const KINTERRUPT_MODE mode = (Flags & CM_RESOURCE_INTERRUPT_LATCHED) != 0 ? Latched : LevelSensitive;
  const NTSTATUS status = IoConnectInterrupt(&state->InterruptObject, Kai_ISR, DeviceObject, &state->InterruptLock,
                                             vector, irql, irql, mode, ShareDisposition != 0 ? TRUE : FALSE,
                                             affinity, FALSE);
  if (!NT_SUCCESS(status)) {
    LogEvent(DeviceObject, kEventConfiguration, "IoConnectInterrupt error", sizeof status, &status);
    return FALSE;
  }
  state->InterruptConnected = TRUE;
  LogVerbose(Verbose, DeviceObject, kEventDriverEntry, "IoConnectInterrupt() success");
  return TRUE;
}

void WriteKaiCount_toRegistry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath, BOOLEAN Verbose) {
  using namespace qv::driver;
  // Not the number of devices: a board whose set-up failed leaves a gap, and the boards behind it must stay
  // reachable by their numbers.
  ULONG count = 0;
  for (PDEVICE_OBJECT device = DriverObject->DeviceObject; device != nullptr; device = device->NextDevice) {
    count = std::max(count, StateOf(device)->DeviceNumber + 1);
  }
  LogVerbose(Verbose, DriverObject, kEventDriverEntry, "NumOfCard is", sizeof count, &count);

  HANDLE key = nullptr;
  if (!NT_SUCCESS(CreateSubKey(RegistryPath, u"Parameters", REG_OPTION_VOLATILE, &key))) {
    LogEvent(DriverObject, kEventInternal, "ZwCreateKey fails for Parameters");
    return;
  }
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, u"NumOfCard");
  if (!NT_SUCCESS(ZwSetValueKey(key, &valueName, 0, REG_DWORD, &count, sizeof count))) {
    LogVerbose(Verbose, DriverObject, kEventWarning, "NumOfCard registry write error");
  }
  (void)ZwClose(key);
}

namespace qv::driver {

ULONG SetLatencyTimer(ULONG busNumber, ULONG slotNumber, UCHAR latency) {
  ULONG config = 0;
  (void)HalGetBusDataByOffset(PCIConfiguration, busNumber, slotNumber, &config, kConfigLatencyDword, sizeof config);
  const ULONG before = config;
  config = (config & ~0xFF00u) | (ULONG{latency} << 8);
  (void)HalSetBusDataByOffset(PCIConfiguration, busNumber, slotNumber, &config, kConfigLatencyDword, sizeof config);
  return before;
}

}  // namespace qv::driver

void KaiUnload(PDRIVER_OBJECT DriverObject) {
  using namespace qv::driver;
  PDEVICE_OBJECT device = DriverObject->DeviceObject;
  if (device == nullptr) LogEvent(DriverObject, kEventConfiguration, "Unload: device object was not loaded");
  // Read while the device, whose extension holds it, still exists.
  const BOOLEAN verbose = device != nullptr && StateOf(device)->Verbose;
  while (device != nullptr) {
    PDEVICE_OBJECT next = device->NextDevice;
    Kai_ResourceRelease(DriverObject, device);
    IoDeleteDevice(device);
    device = next;
  }
  LogVerbose(verbose, DriverObject, kEventUnload, "Device driver is Unloaded.");
  qv::kernel::ErrorLog::Instance().UnregisterMessages(DriverObject);
}

void Kai_ResourceRelease(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT DeviceObject) {
  using namespace qv::driver;
  PKAI_DEVICE_STATE state = StateOf(DeviceObject);
  LogVerbose(state->Verbose, DeviceObject, kEventUnload, "Kai_ResourceRelease");
  if (state->InterruptConnected) {
    IoDisconnectInterrupt(state->InterruptObject);
    state->InterruptConnected = FALSE;
  }
  (void)KeCancelTimer(&state->AckTimer);
  (void)KeCancelTimer(&state->DmaTimer);
  (void)KeCancelTimer(&state->FifoWriteTimer);
  // The DPCs live in the device's extension, which goes with the device: none may wait in the queue, nor run.
  for (PKDPC dpc : {&state->DpcForIsr, &state->AckTimerDpc, &state->DmaTimerDpc, &state->FifoWriteTimerDpc}) {
    (void)KeRemoveQueueDpc(dpc);
  }
  KeFlushQueuedDpcs();
  if (state->Mapped) {
    MmUnmapIoSpace(const_cast<ULONG*>(state->Registers), state->RegisterLength);
    state->Mapped = FALSE;
  }
  ReportNoResources(DriverObject, DeviceObject);
  DeleteLinks(state->DeviceNumber);
}
