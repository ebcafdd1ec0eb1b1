#include "platform/kernel/ErrorLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <utility>

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/IoManager.h"
#include "platform/sys/Paths.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"

namespace {

constexpr ULONG kFixedSize = offsetof(IO_ERROR_LOG_PACKET, DumpData);

// In front of the part the driver sees, each entry carries its size and the object it is for; two ULONGLONGs, which
// keep that part aligned.
constexpr size_t kHeaderWords = 2;

// The log is for reading: characters outside printable ASCII show as '?'.
char Printable(unsigned c) { return c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?'; }

// The entry's strings (UTF-16, each ending with its terminator) from StringOffset on.
std::vector<std::string> Strings(const std::vector<UCHAR>& entry, const IO_ERROR_LOG_PACKET& packet) {
  std::vector<std::string> strings;
  size_t at = packet.StringOffset;
  for (USHORT s = 0; s < packet.NumberOfStrings; ++s) {
    std::string text;
    for (; at + 1 < entry.size(); at += 2) {
      const unsigned unit = entry[at] | (entry[at + 1] << 8);
      if (unit == 0) break;
      text += Printable(unit);
    }
    at += 2;
    strings.push_back(std::move(text));
  }
  return strings;
}

// The message with %1 as `objectName`, %n (n >= 2) as the entry's string n - 1 and %% as '%'. The line break that
// ends every message of a table is the file's own.
std::string FillMessage(const char* message, std::string_view objectName, const std::vector<std::string>& strings) {
  std::string text = message;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') {
      out += text[++i];
      continue;
    }
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] >= '1' && text[i + 1] <= '9') {
      size_t number = static_cast<size_t>(text[++i] - '0');
      if (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') number = number * 10 + (text[++i] - '0');
      if (number == 1) {
        out += objectName;
      } else if (number - 2 < strings.size()) {
        out += strings[number - 2];
      }
      continue;
    }
    out += Printable(static_cast<unsigned char>(text[i]));
  }
  return out;
}

}  // namespace

PVOID IoAllocateErrorLogEntry(PVOID IoObject, UCHAR EntrySize) {
  if (EntrySize > ERROR_LOG_MAXIMUM_SIZE || EntrySize < kFixedSize) return nullptr;
  auto* block =
      new ULONGLONG[kHeaderWords + (ERROR_LOG_MAXIMUM_SIZE + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG)]();
  block[0] = EntrySize;
  block[1] = reinterpret_cast<uintptr_t>(IoObject);
  return block + kHeaderWords;
}

void IoWriteErrorLogEntry(PVOID ElEntry) {
  auto* block = static_cast<ULONGLONG*>(ElEntry) - kHeaderWords;
  const auto size = static_cast<ULONG>(block[0]);
  if (size > ERROR_LOG_MAXIMUM_SIZE) qv::kernel::BugCheck("IoWriteErrorLogEntry of an unknown entry");
  qv::kernel::ErrorLog::Instance().Write(static_cast<const UCHAR*>(ElEntry), size,
                                         reinterpret_cast<const void*>(static_cast<uintptr_t>(block[1])));
  delete[] block;
}

namespace qv::kernel {

ErrorLog& ErrorLog::Instance() {
  // Never destroyed: the machine's exit handler unloads the driver, which takes its message table back, after the
  // statics constructed since the machine booted are gone.
  static auto* log = new ErrorLog;
  return *log;
}

void ErrorLog::RegisterMessages(PDRIVER_OBJECT driver, std::string driverName,
                                std::span<const EventMessage> messages) {
  std::lock_guard lock(m_mutex);
  m_tables[driver] = MessageTable{std::move(driverName), messages};
}

void ErrorLog::UnregisterMessages(PDRIVER_OBJECT driver) {
  std::lock_guard lock(m_mutex);
  m_tables.erase(driver);
}

void ErrorLog::Write(const UCHAR* entry, ULONG size, const void* ioObject) {
  std::vector<UCHAR> bytes(entry, entry + size);
  IO_ERROR_LOG_PACKET packet{};
  std::memcpy(&packet, entry, std::min<size_t>(size, sizeof packet));
  // Asked before the log's lock is taken: the I/O manager's objects have a lock of their own.
  const std::optional<DeviceObjectInfo> device = ioObject != nullptr ? FindDeviceObject(ioObject) : std::nullopt;

  std::lock_guard lock(m_mutex);
  const char* message = nullptr;
  std::string objectName;
  auto table = m_tables.find(device ? device->driver : static_cast<PDRIVER_OBJECT>(const_cast<void*>(ioObject)));
  if (ioObject != nullptr && table != m_tables.end()) {
    for (const EventMessage& candidate : table->second.messages) {
      if (candidate.code == static_cast<ULONG>(packet.ErrorCode)) message = candidate.text;
    }
    objectName = device && !device->name.empty() ? device->name : table->second.driverName;
  }
  const std::string line = Render(bytes, message, objectName);
  if (m_entries.size() == kMaxEntries) m_entries.pop_front();
  m_entries.push_back(std::move(bytes));
  Append(line);
}

void ErrorLog::WriteText(const std::string& line) {
  std::lock_guard lock(m_mutex);
  Append(line);
}

void ErrorLog::Append(const std::string& line) {
  if (!qv::sys::MakeDirs(qv::sys::Root() + "/log")) return;
  const std::string text = line + "\n";
  const std::string path = FilePath();
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (!ec && size + text.size() > kMaxFileBytes) {
    // The oldest lines go, whole, until the file and the new line fit three quarters of the bound. Another
    // process may append meanwhile; what it wrote is read with the rest or kept after the swap.
    std::string kept;
    if (qv::sys::ReadWholeFile(path, &kept) == 0) {
      size_t from = 0;
      while (from < kept.size() && kept.size() - from + text.size() > kMaxFileBytes / 4 * 3) {
        const size_t end = kept.find('\n', from);
        from = end == std::string::npos ? kept.size() : end + 1;
      }
      (void)qv::sys::ReplaceFileAtomically(path, std::string_view(kept).substr(from), 0644, true);
    }
  }
  if (FILE* file = std::fopen(path.c_str(), "a")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

std::vector<std::vector<UCHAR>> ErrorLog::Entries() const {
  std::lock_guard lock(m_mutex);
  return {m_entries.begin(), m_entries.end()};
}

void ErrorLog::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

std::string ErrorLog::FilePath() { return qv::sys::Root() + "/log/kernel-events.log"; }

// "event 0xC0070002 major 0x0e ioctl 0x00000000 dump 01 00 00 00 text "HalGetBusData ...""; with a message,
// "DD Internal Error, (\Device\QvMpg0): HalGetBusData .... [event 0xC0070002 major 0x0e ioctl 0x00000000 dump ...]".
std::string ErrorLog::Render(const std::vector<UCHAR>& entry, const char* message, std::string_view objectName) {
  IO_ERROR_LOG_PACKET packet{};
  std::memcpy(&packet, entry.data(), std::min<size_t>(entry.size(), sizeof packet));
  char head[96];
  std::snprintf(head, sizeof head, "event 0x%08X major 0x%02X ioctl 0x%08X dump",
                static_cast<unsigned>(packet.ErrorCode), packet.MajorFunctionCode,
                static_cast<unsigned>(packet.IoControlCode));
  std::string fields = head;
  for (size_t i = kFixedSize; i < kFixedSize + packet.DumpDataSize && i < entry.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", entry[i]);
    fields += hex;
  }
  const std::vector<std::string> strings = Strings(entry, packet);
  if (message != nullptr) return FillMessage(message, objectName, strings) + " [" + fields + "]";
  for (const std::string& text : strings) fields += " text \"" + text + "\"";
  return fields;
}

}  // namespace qv::kernel
