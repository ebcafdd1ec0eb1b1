#pragma once
// Loading and unloading the driver: the PCI scan for the boards, one device per board with its links, register
// window, DMA adapter, interrupt, DPCs and timers, the board count in the registry for the manager, and the
// release of all of it at unload.
//
// Board n (from 0, in scan order) is the device "\Device\QvMpg<n>" with the links "\DosDevices\KaiEncoder<n>" and
// "\DosDevices\QvMpg<n>"; the manager opens "\\.\QvMpg<n>". A board keeps its number when its set-up fails, so
// that the numbers of the boards behind it stay theirs.

#include "driver/KaiDeviceState.h"
#include "platform/kernel/Io.h"
#include "platform/kernel/NtDefs.h"
#include "platform/kernel/UnicodeString.h"

namespace qv::driver {

/// The board's PCI identity: the DSP56301 host interface on the encoder board. All four must match.
inline constexpr USHORT kVendorId = 0x1057;
inline constexpr USHORT kDeviceId = 0x1801;
inline constexpr USHORT kSubsystemVendorId = 0x7E51;
inline constexpr USHORT kSubsystemId = 0x0B2C;

/// Buses and devices the scan looks at (function 0 of each).
inline constexpr ULONG kScanBuses = 32;
inline constexpr ULONG kScanDevices = 32;

/// The service the driver is installed as: its key is "SYSTEM\CurrentControlSet\Services\QvMpg".
inline constexpr char kServiceName[] = "QvMpg";

/// Registers DriverEntry with the kernel layer's machine under kServiceName, so that the first open of a board's
/// device, or of the service's registry keys, loads the driver into the calling process. The process that runs
/// the manager library calls it once, before it reaches a board.
void RegisterQvMpgDriver();

/// The PCI latency timer every board is given.
inline constexpr UCHAR kLatencyTimer = 0x80;

/// Bytes of the buffer that device and link names are built in.
inline constexpr USHORT kNameBufferBytes = 258;

// Configuration dwords of a board the driver reads and writes.
inline constexpr ULONG kConfigLatencyDword = 12;  // cache line size, latency timer, header type, BIST
inline constexpr ULONG kConfigBar0 = 16;

/// Sets the PCI latency timer (byte 1 of kConfigLatencyDword) of the board in `slotNumber` of `busNumber`; the
/// dword as it was before.
ULONG SetLatencyTimer(ULONG busNumber, ULONG slotNumber, UCHAR latency);

}  // namespace qv::driver

/// Loads the driver: reads the verbose switch (the "DebugLog" subkey of `RegistryPath`), sets up every board found,
/// writes "NumOfCard" and installs the dispatch and unload routines. STATUS_NO_SUCH_DEVICE when no board could be
/// set up; the driver is not loaded then.
NTSTATUS DriverEntry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath);

/// The PCI scan: every matching board is set up under the next device number.
void Kai_Search_and_Initialize(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath, BOOLEAN Verbose);

/// Sets up the board in `SlotNumber` (a PCI_SLOT_NUMBER) of `BusNumber` as device `DeviceNumber`. On a failure
/// every event is logged, nothing of the board stays acquired and the status is returned.
[[nodiscard]] NTSTATUS Kai_Initialize_Device(PDRIVER_OBJECT DriverObject, ULONG BusNumber, ULONG SlotNumber,
                                             ULONG DeviceNumber, PUNICODE_STRING RegistryPath, BOOLEAN Verbose);

/// Maps the register window whose bus address and length `State` holds; TRUE when it is mapped.
[[nodiscard]] BOOLEAN Kai_MapMemSpace(PKAI_DEVICE_STATE State, BOOLEAN Verbose);

/// `RegistryPath` + "\Device" + `DeviceNumber` in `SubKeyName`, the name the board's resources are claimed under.
/// The buffer is allocated here; the caller frees it with std::free. Failures are logged for `DeviceObject`.
[[nodiscard]] NTSTATUS MakeSubKeyName_ForEachKaiDevice(PDEVICE_OBJECT DeviceObject, PUNICODE_STRING RegistryPath,
                                                       ULONG DeviceNumber, PUNICODE_STRING SubKeyName);

/// Appends `Prefix`, `BaseName` and the decimal `Number` to `Name`, whose buffer the caller gives
/// (kNameBufferBytes). STATUS_BUFFER_TOO_SMALL when they do not fit.
[[nodiscard]] NTSTATUS Kai_MakeDeviceName(PUNICODE_STRING Name, PCWSTR Prefix, PCWSTR BaseName, ULONG Number);

/// Links "\DosDevices\KaiEncoder<n>", then "\DosDevices\QvMpg<n>", to `DeviceName`; the status of the second. When
/// the second fails the first is taken away again.
[[nodiscard]] NTSTATUS Kai_CreateLink(PUNICODE_STRING DeviceName, ULONG DeviceNumber);

/// Sets up the device's DPC and connects Kai_ISR to the interrupt of bus interrupt `Level`/`Vector`:
/// latched or level-sensitive as `Flags` say, shared when `ShareDisposition` is not 0. TRUE when connected.
[[nodiscard]] BOOLEAN Kai_ConnectInterrupt(PDEVICE_OBJECT DeviceObject, ULONG BusNumber, ULONG Level, ULONG Vector,
                                           USHORT Flags, UCHAR ShareDisposition, BOOLEAN Verbose);

/// Writes "NumOfCard" into the volatile "Parameters" subkey of `RegistryPath`: the highest number of a board that
/// was set up, plus 1, so that the manager reaches every device that exists.
void WriteKaiCount_toRegistry(PDRIVER_OBJECT DriverObject, PUNICODE_STRING RegistryPath, BOOLEAN Verbose);

/// Unloads the driver: every device's resources are released and the device deleted.
void KaiUnload(PDRIVER_OBJECT DriverObject);

/// Gives back what the device holds: interrupt, timers, register window, slot claim and links.
void Kai_ResourceRelease(PDRIVER_OBJECT DriverObject, PDEVICE_OBJECT DeviceObject);
