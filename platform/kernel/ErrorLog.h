#pragma once
// The system event log as the driver writes it: an entry is allocated, filled and written. The layer keeps every
// written entry for the tests and appends it, rendered as one line of text, to <root>/log/kernel-events.log for a
// person to read. A driver gives the log its message table (ErrorLog::RegisterMessages), as a driver's message file
// is registered with the system, and its entries then read as its messages.

#include <cstddef>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/kernel/NtDefs.h"

struct DRIVER_OBJECT;
using PDRIVER_OBJECT = DRIVER_OBJECT*;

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

/// A zeroed entry of `EntrySize` bytes for the driver or device object `IoObject` (the entry's %1 is its name); null
/// when the size is above ERROR_LOG_MAXIMUM_SIZE or below the fixed part.
PVOID IoAllocateErrorLogEntry(PVOID IoObject, UCHAR EntrySize);
/// Logs an entry IoAllocateErrorLogEntry gave and frees it.
void IoWriteErrorLogEntry(PVOID ElEntry);

namespace qv::kernel {

/// One message of a driver's message table: an event code and its text, in which %1 stands for the name of the
/// object that logged the entry and %2, %3, ... for the entry's strings.
struct EventMessage {
  ULONG code;
  const char* text;
};

/// The entries written so far, each as its bytes, and the message tables of the drivers that write them. Like the
/// system's event log, it keeps a bounded size and lets the oldest entries go first: in memory the newest
/// kMaxEntries entries, in the file the newest lines within kMaxFileBytes (when a line would pass that size, the
/// oldest lines are dropped until the file holds at most three quarters of it, so that the file is rewritten
/// seldom).
class ErrorLog {
 public:
  static constexpr size_t kMaxEntries = 1000;
  static constexpr size_t kMaxFileBytes = 256 * 1024;

  static ErrorLog& Instance();

  /// From now on the entries of `driver` and of its devices are rendered with the messages of `messages` (which
  /// must outlive the registration). %1 is a device's "\Device\..." name, or `driverName` for the driver object
  /// itself. Registering again replaces the table.
  void RegisterMessages(PDRIVER_OBJECT driver, std::string driverName, std::span<const EventMessage> messages);
  void UnregisterMessages(PDRIVER_OBJECT driver);

  /// Keeps an entry that `ioObject` (a driver or device object, or null) wrote, and appends its line to the file.
  void Write(const UCHAR* entry, ULONG size, const void* ioObject = nullptr);
  /// Appends a line of the layer's own (the machine's start-up, for instance) to the file; it is no entry.
  void WriteText(const std::string& line);
  std::vector<std::vector<UCHAR>> Entries() const;
  void Clear();

  /// The text file the entries are appended to.
  static std::string FilePath();
  /// One entry as its line of the file (without the newline): its fields, dump and strings. With the `message` of
  /// its code, the line starts with the message, %1 filled in with `objectName` and %2... with the entry's strings,
  /// and the fields and dump follow in brackets.
  static std::string Render(const std::vector<UCHAR>& entry, const char* message = nullptr,
                            std::string_view objectName = {});

 private:
  struct MessageTable {
    std::string driverName;
    std::span<const EventMessage> messages;
  };

  ErrorLog() = default;
  // Appends `line` and a newline to the file; m_mutex is held.
  static void Append(const std::string& line);

  mutable std::mutex m_mutex;
  std::deque<std::vector<UCHAR>> m_entries;   // guarded by m_mutex; the file is written under it too
  std::map<PDRIVER_OBJECT, MessageTable> m_tables;   // guarded by m_mutex
};

}  // namespace qv::kernel
