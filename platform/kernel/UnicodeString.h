#pragma once
// Counted UTF-16 strings and the Rtl routines that build them. The buffer belongs to the caller; Length and
// MaximumLength count bytes, and the text need not end with a NUL.

#include "platform/kernel/NtDefs.h"

using WCHAR = char16_t;
using PWSTR = WCHAR*;
using PCWSTR = const WCHAR*;

struct UNICODE_STRING {
  USHORT Length;
  USHORT MaximumLength;
  PWSTR Buffer;
};
using PUNICODE_STRING = UNICODE_STRING*;
using PCUNICODE_STRING = const UNICODE_STRING*;

/// Points `DestinationString` at the NUL-terminated `SourceString` (or makes it empty for null).
void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString);
/// Writes `Value` in `Base` (2, 8, 10 or 16; 0 means 10) into the string's buffer. STATUS_BUFFER_OVERFLOW when
/// the digits do not fit, STATUS_INVALID_PARAMETER for another base.
[[nodiscard]] NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String);
/// Appends the NUL-terminated `Source`; STATUS_BUFFER_TOO_SMALL, and the destination unchanged, when it does not
/// fit. A NUL follows the text when there is room for it.
[[nodiscard]] NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source);
/// Appends `Source` as RtlAppendUnicodeToString does.
[[nodiscard]] NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source);
