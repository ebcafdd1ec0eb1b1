#pragma once
// The driver's one writer of event-log entries, and the registry diagnostic of KAICTRL_GET_DEVICE_EXT.
//
// Each entry carries an event code of the driver's message table (KaiMessages.h), the driver's text as %2 and an
// optional dump. Whether an event is written only by a verbose driver is the caller's decision: informational
// traces and most warnings are written only when the device's (or at start-up the driver's) verbose flag is set.

#include "driver/KaiDeviceState.h"
#include "platform/kernel/NtDefs.h"

/// Writes one entry for `IoObject` (a device object or the driver object) with `MajorFunctionCode` and
/// `IoControlCode` (0 but for the invalid-control event), `EventCode`, the ASCII `Text` and `DumpBytes` bytes of
/// `Dump`. An entry above the system's limit (ERROR_LOG_MAXIMUM_SIZE) is written under kEventTooBig instead, with
/// at most 16 bytes of the dump and, of a text above 16 bytes, its first 8 characters. STATUS_UNSUCCESSFUL when no
/// entry could be allocated: nothing is logged then, and no caller fails for it. Keeps no state; any level up to
/// dispatch level.
[[nodiscard]] NTSTATUS KaiLogMessage(PVOID IoObject, UCHAR MajorFunctionCode, ULONG IoControlCode, ULONG EventCode,
                                     const char* Text, ULONG DumpBytes, const void* Dump);

/// Logs, as an error whatever the verbose flag says, whether the "DebugLog" subkey of the driver's service key
/// exists: the key DriverEntry reads to make the driver verbose.
void RegistryTest(PKAI_DEVICE_STATE State);

namespace qv::driver {

/// KaiLogMessage with no major function or control code, as nearly every event is written. A lost entry is
/// dropped silently.
inline void LogEvent(PVOID object, ULONG code, const char* text, ULONG dumpBytes = 0, const void* dump = nullptr) {
  (void)KaiLogMessage(object, 0, 0, code, text, dumpBytes, dump);
}

/// LogEvent for a verbose driver only.
inline void LogVerbose(BOOLEAN verbose, PVOID object, ULONG code, const char* text, ULONG dumpBytes = 0,
                       const void* dump = nullptr) {
  if (verbose) LogEvent(object, code, text, dumpBytes, dump);
}

}  // namespace qv::driver
