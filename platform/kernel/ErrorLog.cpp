#include "platform/kernel/ErrorLog.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <utility>

#include "platform/kernel/BugCheck.h"
#include "platform/sys/Paths.h"

namespace {

constexpr ULONG kFixedSize = offsetof(IO_ERROR_LOG_PACKET, DumpData);

}  // namespace

// Each entry carries its size in the ULONGLONG in front of the part the driver sees, which keeps that part aligned.
PVOID IoAllocateErrorLogEntry(PVOID /*IoObject*/, UCHAR EntrySize) {
  if (EntrySize > ERROR_LOG_MAXIMUM_SIZE || EntrySize < kFixedSize) return nullptr;
  auto* block = new ULONGLONG[1 + (ERROR_LOG_MAXIMUM_SIZE + sizeof(ULONGLONG) - 1) / sizeof(ULONGLONG)]();
  block[0] = EntrySize;
  return block + 1;
}

void IoWriteErrorLogEntry(PVOID ElEntry) {
  auto* block = static_cast<ULONGLONG*>(ElEntry) - 1;
  const auto size = static_cast<ULONG>(block[0]);
  if (size > ERROR_LOG_MAXIMUM_SIZE) qv::kernel::BugCheck("IoWriteErrorLogEntry of an unknown entry");
  qv::kernel::ErrorLog::Instance().Write(static_cast<const UCHAR*>(ElEntry), size);
  delete[] block;
}

namespace qv::kernel {

ErrorLog& ErrorLog::Instance() {
  static ErrorLog log;
  return log;
}

void ErrorLog::Write(const UCHAR* entry, ULONG size) {
  std::vector<UCHAR> bytes(entry, entry + size);
  const std::string line = Render(bytes);
  std::lock_guard lock(m_mutex);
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
  if (FILE* file = std::fopen(FilePath().c_str(), "a")) {
    std::fwrite(text.data(), 1, text.size(), file);
    std::fclose(file);
  }
}

std::vector<std::vector<UCHAR>> ErrorLog::Entries() const {
  std::lock_guard lock(m_mutex);
  return m_entries;
}

void ErrorLog::Clear() {
  std::lock_guard lock(m_mutex);
  m_entries.clear();
}

std::string ErrorLog::FilePath() { return qv::sys::Root() + "/log/kernel-events.log"; }

// "event 0xC0070002 major 0x0e ioctl 0x00000000 dump 01 00 00 00 text "HalGetBusData ...""
std::string ErrorLog::Render(const std::vector<UCHAR>& entry) {
  IO_ERROR_LOG_PACKET packet{};
  std::memcpy(&packet, entry.data(), std::min<size_t>(entry.size(), sizeof packet));
  char head[96];
  std::snprintf(head, sizeof head, "event 0x%08X major 0x%02X ioctl 0x%08X dump",
                static_cast<unsigned>(packet.ErrorCode), packet.MajorFunctionCode,
                static_cast<unsigned>(packet.IoControlCode));
  std::string line = head;
  for (size_t i = kFixedSize; i < kFixedSize + packet.DumpDataSize && i < entry.size(); ++i) {
    char hex[4];
    std::snprintf(hex, sizeof hex, " %02X", entry[i]);
    line += hex;
  }
  size_t at = packet.StringOffset;
  for (USHORT s = 0; s < packet.NumberOfStrings; ++s) {
    line += " text \"";
    for (; at + 1 < entry.size(); at += 2) {
      const unsigned unit = entry[at] | (entry[at + 1] << 8);
      if (unit == 0) break;
      // The log is for reading: characters outside printable ASCII show as '?'.
      line += unit >= 0x20 && unit < 0x7F ? static_cast<char>(unit) : '?';
    }
    at += 2;
    line += '"';
  }
  return line;
}

}  // namespace qv::kernel
