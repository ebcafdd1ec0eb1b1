#include "platform/kernel/UnicodeString.h"

#include <cstring>

namespace {

NTSTATUS Append(PUNICODE_STRING destination, PCWSTR source, ULONG bytes) {
  if (destination->Length + bytes > destination->MaximumLength) return STATUS_BUFFER_TOO_SMALL;
  std::memmove(reinterpret_cast<char*>(destination->Buffer) + destination->Length, source, bytes);
  destination->Length = static_cast<USHORT>(destination->Length + bytes);
  if (destination->Length + sizeof(WCHAR) <= destination->MaximumLength) {
    destination->Buffer[destination->Length / sizeof(WCHAR)] = u'\0';
  }
  return STATUS_SUCCESS;
}

ULONG Characters(PCWSTR text) {
  ULONG n = 0;
  while (text[n] != u'\0') ++n;
  return n;
}

}  // namespace

void RtlInitUnicodeString(PUNICODE_STRING DestinationString, PCWSTR SourceString) {
  const ULONG bytes = SourceString == nullptr ? 0 : Characters(SourceString) * sizeof(WCHAR);
  DestinationString->Buffer = const_cast<PWSTR>(SourceString);
  DestinationString->Length = static_cast<USHORT>(bytes);
  DestinationString->MaximumLength = static_cast<USHORT>(SourceString == nullptr ? 0 : bytes + sizeof(WCHAR));
}

NTSTATUS RtlIntegerToUnicodeString(ULONG Value, ULONG Base, PUNICODE_STRING String) {
  if (Base == 0) Base = 10;
  if (Base != 2 && Base != 8 && Base != 10 && Base != 16) return STATUS_INVALID_PARAMETER;
  WCHAR digits[33];
  ULONG n = 0;
  do {
    digits[32 - ++n] = static_cast<WCHAR>(u"0123456789ABCDEF"[Value % Base]);
    Value /= Base;
  } while (Value != 0);
  if (n * sizeof(WCHAR) > String->MaximumLength) return STATUS_BUFFER_OVERFLOW;
  String->Length = 0;
  return Append(String, digits + 32 - n, n * sizeof(WCHAR));
}

NTSTATUS RtlAppendUnicodeToString(PUNICODE_STRING Destination, PCWSTR Source) {
  if (Source == nullptr) return STATUS_SUCCESS;
  return Append(Destination, Source, Characters(Source) * sizeof(WCHAR));
}

NTSTATUS RtlAppendUnicodeStringToString(PUNICODE_STRING Destination, PCUNICODE_STRING Source) {
  return Append(Destination, Source->Buffer, Source->Length);
}
