#include "driver/KaiLog.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "driver/KaiMessages.h"
#include "driver/KaiRegistry.h"
#include "platform/kernel/ErrorLog.h"

namespace {

// The packet's header as the size rule counts it (the whole IO_ERROR_LOG_PACKET, although the dump starts inside
// it), and the text's terminator.
constexpr ULONG kHeaderBytes = sizeof(IO_ERROR_LOG_PACKET);
constexpr ULONG kTerminatorBytes = sizeof(WCHAR);
// What is left of an entry that would be too big: the dump's first bytes, and of a longer text its first characters.
constexpr ULONG kTruncatedDumpBytes = 16;
constexpr ULONG kTruncatedTextLimitBytes = 16;
constexpr ULONG kTruncatedTextChars = 8;

}  // namespace

NTSTATUS KaiLogMessage(PVOID IoObject, UCHAR MajorFunctionCode, ULONG IoControlCode, ULONG EventCode,
                       const char* Text, ULONG DumpBytes, const void* Dump) {
  ULONG textChars = Text != nullptr ? static_cast<ULONG>(std::strlen(Text)) : 0;
  if (Dump == nullptr) DumpBytes = 0;
  ULONG size = textChars * sizeof(WCHAR) + DumpBytes + kHeaderBytes + kTerminatorBytes;
  if (size > ERROR_LOG_MAXIMUM_SIZE) {
    DumpBytes = std::min(DumpBytes, kTruncatedDumpBytes);
    if (textChars * sizeof(WCHAR) > kTruncatedTextLimitBytes) textChars = kTruncatedTextChars;
    EventCode = qv::driver::kEventTooBig;
    size = textChars * sizeof(WCHAR) + DumpBytes + kHeaderBytes + kTerminatorBytes;
  }

  auto* packet = static_cast<PIO_ERROR_LOG_PACKET>(IoAllocateErrorLogEntry(IoObject, static_cast<UCHAR>(size)));
  if (packet == nullptr) return STATUS_UNSUCCESSFUL;
  packet->MajorFunctionCode = MajorFunctionCode;
  packet->RetryCount = 0;
  packet->DumpDataSize = static_cast<USHORT>(DumpBytes);
  packet->NumberOfStrings = 1;
  packet->StringOffset = static_cast<USHORT>(kHeaderBytes + DumpBytes);
  packet->EventCategory = 0;
  packet->ErrorCode = static_cast<NTSTATUS>(EventCode);
  packet->UniqueErrorValue = 0;
  packet->FinalStatus = STATUS_SUCCESS;
  packet->SequenceNumber = 0;
  packet->IoControlCode = IoControlCode;
  auto* bytes = reinterpret_cast<UCHAR*>(packet);
  if (DumpBytes != 0) std::memcpy(bytes + offsetof(IO_ERROR_LOG_PACKET, DumpData), Dump, DumpBytes);
  // UTF-16 little-endian, unit by unit: after an odd dump the text is not aligned for a WCHAR.
  UCHAR* text = bytes + packet->StringOffset;
  for (ULONG i = 0; i < textChars; ++i) {
    text[2 * i] = static_cast<UCHAR>(Text[i]);
    text[2 * i + 1] = 0;
  }
  text[2 * textChars] = 0;
  text[2 * textChars + 1] = 0;
  IoWriteErrorLogEntry(packet);
  return STATUS_SUCCESS;
}

void RegistryTest(PKAI_DEVICE_STATE State) {
  HANDLE key = nullptr;
  if (NT_SUCCESS(qv::driver::OpenSubKey(qv::driver::ServiceKey(), u"DebugLog", KEY_READ, &key))) {
    (void)ZwClose(key);
    qv::driver::LogEvent(State->DeviceObject, qv::driver::kEventInternal, "RegistryTest. DebugLog Exists");
  } else {
    qv::driver::LogEvent(State->DeviceObject, qv::driver::kEventInternal, "RegistryTest. Error!  not found");
  }
}
