#pragma once
// The driver's registry keys: subkeys of its service key, the key DriverEntry is given
// ("\Registry\Machine\System\CurrentControlSet\Services\QvMpg").

#include "platform/kernel/NtDefs.h"
#include "platform/kernel/UnicodeString.h"
#include "platform/kernel/ZwRegistry.h"

namespace qv::driver {

/// Opens `base`\`subKey` for `access`; STATUS_OBJECT_NAME_NOT_FOUND when it does not exist. The caller closes the
/// key with ZwClose.
[[nodiscard]] NTSTATUS OpenSubKey(PCUNICODE_STRING base, PCWSTR subKey, ACCESS_MASK access, HANDLE* key);
/// Opens `base`\`subKey` for writing, creating it with `createOptions` (REG_OPTION_VOLATILE...) when missing.
[[nodiscard]] NTSTATUS CreateSubKey(PCUNICODE_STRING base, PCWSTR subKey, ULONG createOptions, HANDLE* key);

/// Keeps a copy of the service key DriverEntry was given, which lives only as long as DriverEntry runs.
void SetServiceKey(PCUNICODE_STRING registryPath);
/// The kept service key; empty before DriverEntry.
PCUNICODE_STRING ServiceKey();

}  // namespace qv::driver
