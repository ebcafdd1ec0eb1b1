#pragma once
// The system event log as the driver writes it: an entry is allocated, filled and written. The layer keeps every
// written entry for the tests and appends it, rendered as one line of text, to <root>/log/kernel-events.log for a
// person to read.

#include <mutex>
#include <string>
#include <vector>

#include "platform/kernel/NtDefs.h"

/// The fixed part of an entry; the dump data follows it, then the strings (UTF-16, each with its terminator) at
/// StringOffset.
struct IO_ERROR_LOG_PACKET {
  UCHAR MajorFunctionCode;
  UCHAR RetryCount;
  USHORT DumpDataSize;
  USHORT NumberOfStrings;
  USHORT StringOffset;
  USHORT EventCategory;
  NTSTATUS ErrorCode;
  ULONG UniqueErrorValue;
  NTSTATUS FinalStatus;
  ULONG SequenceNumber;
  ULONG IoControlCode;
  LARGE_INTEGER DeviceOffset;
  ULONG DumpData[1];
};
using PIO_ERROR_LOG_PACKET = IO_ERROR_LOG_PACKET*;
static_assert(sizeof(IO_ERROR_LOG_PACKET) == 48);

/// The largest entry, header, dump and strings together.
constexpr ULONG ERROR_LOG_MAXIMUM_SIZE = 152;

/// A zeroed entry of `EntrySize` bytes for the driver or device object `IoObject`; null when the size is above
/// ERROR_LOG_MAXIMUM_SIZE or below the fixed part.
PVOID IoAllocateErrorLogEntry(PVOID IoObject, UCHAR EntrySize);
/// Logs an entry IoAllocateErrorLogEntry gave and frees it.
void IoWriteErrorLogEntry(PVOID ElEntry);

namespace qv::kernel {

/// The entries written so far, each as its bytes.
class ErrorLog {
 public:
  static ErrorLog& Instance();

  void Write(const UCHAR* entry, ULONG size);
  /// Appends a line of the layer's own (the machine's start-up, for instance) to the file; it is no entry.
  void WriteText(const std::string& line);
  std::vector<std::vector<UCHAR>> Entries() const;
  void Clear();

  /// The text file the entries are appended to.
  static std::string FilePath();
  /// One entry as its line of the file (without the newline).
  static std::string Render(const std::vector<UCHAR>& entry);

 private:
  ErrorLog() = default;
  // Appends `line` and a newline to the file; m_mutex is held.
  static void Append(const std::string& line);

  mutable std::mutex m_mutex;
  std::vector<std::vector<UCHAR>> m_entries;   // guarded by m_mutex; the file is written under it too
};

}  // namespace qv::kernel
