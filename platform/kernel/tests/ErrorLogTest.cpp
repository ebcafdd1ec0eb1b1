// Event-log entries: the size limit, what the layer keeps, and the line a person reads in the log file.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/Io.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::kernel::ErrorLog;

constexpr ULONG kFixed = offsetof(IO_ERROR_LOG_PACKET, DumpData);

class ErrorLogTest : public testing::Test {
 protected:
  ErrorLogTest() { ErrorLog::Instance().Clear(); }
  ~ErrorLogTest() override { ErrorLog::Instance().Clear(); }

  qv::test::TempRoot m_root;
};

TEST_F(ErrorLogTest, EntriesAboveTheSystemLimitAreRefused) {
  struct Case {
    UCHAR size;
    bool given;
  };
  const Case cases[] = {{152, true}, {153, false}, {255, false}, {kFixed, true}, {kFixed - 1, false}};
  for (const Case& c : cases) {
    PVOID entry = IoAllocateErrorLogEntry(nullptr, c.size);
    EXPECT_EQ(c.given, entry != nullptr) << int{c.size};
    if (entry == nullptr) continue;
    // Zeroed, and all of it the caller's to fill.
    const auto* bytes = static_cast<const UCHAR*>(entry);
    for (ULONG i = 0; i < c.size; ++i) ASSERT_EQ(0, bytes[i]) << i;
    std::memset(entry, 0xEE, c.size);
    IoWriteErrorLogEntry(entry);
  }
  EXPECT_EQ(2u, ErrorLog::Instance().Entries().size());
}

TEST_F(ErrorLogTest, AWrittenEntryIsKeptAndRenderedAsALineOfTheLogFile) {
  const char text[] = "MmMapIoSpace fail";
  const UCHAR dump[4] = {0x01, 0x00, 0x00, 0xE0};
  const ULONG stringOffset = sizeof(IO_ERROR_LOG_PACKET) + sizeof dump;
  const ULONG size = stringOffset + 2 * sizeof text;
  ASSERT_LE(size, ERROR_LOG_MAXIMUM_SIZE);

  auto* packet = static_cast<PIO_ERROR_LOG_PACKET>(IoAllocateErrorLogEntry(nullptr, static_cast<UCHAR>(size)));
  ASSERT_NE(nullptr, packet);
  packet->MajorFunctionCode = 0x0E;
  packet->DumpDataSize = sizeof dump;
  packet->NumberOfStrings = 1;
  packet->StringOffset = static_cast<USHORT>(stringOffset);
  packet->ErrorCode = static_cast<NTSTATUS>(0xC0070003u);
  packet->IoControlCode = 0x00222004;
  std::memcpy(packet->DumpData, dump, sizeof dump);
  auto* unicode = reinterpret_cast<UCHAR*>(packet) + stringOffset;
  for (size_t i = 0; i < sizeof text; ++i) {
    unicode[2 * i] = static_cast<UCHAR>(text[i]);
    unicode[2 * i + 1] = 0;
  }
  std::vector<UCHAR> written(reinterpret_cast<UCHAR*>(packet), reinterpret_cast<UCHAR*>(packet) + size);
  IoWriteErrorLogEntry(packet);

  const auto entries = ErrorLog::Instance().Entries();
  ASSERT_EQ(1u, entries.size());
  EXPECT_EQ(written, entries[0]);

  const std::string expected =
      "event 0xC0070003 major 0x0E ioctl 0x00222004 dump 01 00 00 E0 text \"MmMapIoSpace fail\"";
  EXPECT_EQ(expected, ErrorLog::Render(entries[0]));
  std::ifstream file(ErrorLog::FilePath());
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(expected, line);
  EXPECT_FALSE(std::getline(file, line)) << "one line per entry";
}

// An entry of `text` strings (each UTF-16 with its terminator) under `code` for `object`.
void WriteEntry(PVOID object, NTSTATUS code, const std::vector<std::string>& texts) {
  ULONG size = sizeof(IO_ERROR_LOG_PACKET);
  for (const std::string& text : texts) size += 2 * static_cast<ULONG>(text.size() + 1);
  auto* packet = static_cast<PIO_ERROR_LOG_PACKET>(IoAllocateErrorLogEntry(object, static_cast<UCHAR>(size)));
  ASSERT_NE(nullptr, packet);
  packet->NumberOfStrings = static_cast<USHORT>(texts.size());
  packet->StringOffset = sizeof(IO_ERROR_LOG_PACKET);
  packet->ErrorCode = code;
  auto* at = reinterpret_cast<UCHAR*>(packet) + packet->StringOffset;
  for (const std::string& text : texts) {
    for (char c : text) {
      *at++ = static_cast<UCHAR>(c);
      *at++ = 0;
    }
    at += 2;
  }
  IoWriteErrorLogEntry(packet);
}

TEST_F(ErrorLogTest, ADriversMessageTableGivesItsEntriesTheirMessagesWithTheObjectsName) {
  static constexpr qv::kernel::EventMessage kTable[] = {
      {0xC0040001, "Broken, (%1): %2 and %3.\r\n"},
      {0x40040002, "Note of %1: %2%% done\r\n"},
  };
  DRIVER_OBJECT driver{};
  ErrorLog::Instance().RegisterMessages(&driver, "TestDrv", kTable);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Device\\Test3");
  PDEVICE_OBJECT device = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoCreateDevice(&driver, 0, &name, FILE_DEVICE_UNKNOWN, 0, FALSE, &device));
  PDEVICE_OBJECT unnamed = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoCreateDevice(&driver, 0, nullptr, FILE_DEVICE_UNKNOWN, 0, FALSE, &unnamed));

  WriteEntry(device, static_cast<NTSTATUS>(0xC0040001u), {"one", "two"});
  WriteEntry(&driver, static_cast<NTSTATUS>(0xC0040001u), {"one"});
  WriteEntry(unnamed, static_cast<NTSTATUS>(0x40040002u), {"50"});
  WriteEntry(device, static_cast<NTSTATUS>(0xC0040009u), {"not in the table"});
  IoDeleteDevice(unnamed);
  IoDeleteDevice(device);
  WriteEntry(device, static_cast<NTSTATUS>(0xC0040001u), {"a deleted device"});
  ErrorLog::Instance().UnregisterMessages(&driver);
  WriteEntry(&driver, static_cast<NTSTATUS>(0xC0040001u), {"unregistered"});

  const std::string expected =
      "Broken, (\\Device\\Test3): one and two. [event 0xC0040001 major 0x00 ioctl 0x00000000 dump]\n"
      "Broken, (TestDrv): one and . [event 0xC0040001 major 0x00 ioctl 0x00000000 dump]\n"
      "Note of TestDrv: 50% done [event 0x40040002 major 0x00 ioctl 0x00000000 dump]\n"
      "event 0xC0040009 major 0x00 ioctl 0x00000000 dump text \"not in the table\"\n"
      "event 0xC0040001 major 0x00 ioctl 0x00000000 dump text \"a deleted device\"\n"
      "event 0xC0040001 major 0x00 ioctl 0x00000000 dump text \"unregistered\"\n";
  EXPECT_EQ(expected, qv::test::ReadFileText(ErrorLog::FilePath()));
}

// A thousand refused controls once grew the log without end. Entries numbered from 0: memory keeps the newest
// kMaxEntries, the file the newest whole lines within kMaxFileBytes, both in order and ending with the last.
TEST_F(ErrorLogTest, TheLogKeepsItsBoundAndTheOldestEntriesGoFirst) {
  const NTSTATUS code = static_cast<NTSTATUS>(0xC0040001u);
  const std::string head = "event 0xC0040001 major 0x00 ioctl 0x00000000 dump text \"entry ";
  // Lines of the same length, so that the file's bound comes at a known number of them.
  const auto text = [](size_t n) {
    char number[16];
    std::snprintf(number, sizeof number, "%06zu", n);
    return std::string(number);
  };
  const size_t lineBytes = head.size() + 6 + 2;  // the number, the closing quote and the line end
  const size_t total = ErrorLog::kMaxFileBytes / lineBytes + 100;
  ASSERT_GT(total, ErrorLog::kMaxEntries);
  for (size_t n = 0; n < total; ++n) ASSERT_NO_FATAL_FAILURE(WriteEntry(nullptr, code, {"entry " + text(n)}));

  const auto entries = ErrorLog::Instance().Entries();
  ASSERT_EQ(ErrorLog::kMaxEntries, entries.size());
  EXPECT_EQ(head + text(total - ErrorLog::kMaxEntries) + "\"", ErrorLog::Render(entries.front()));
  EXPECT_EQ(head + text(total - 1) + "\"", ErrorLog::Render(entries.back()));

  const std::string file = qv::test::ReadFileText(ErrorLog::FilePath());
  EXPECT_LE(file.size(), ErrorLog::kMaxFileBytes);
  EXPECT_GE(file.size(), ErrorLog::kMaxFileBytes / 4 * 3 - lineBytes) << "no more went than had to";
  ASSERT_EQ(0u, file.size() % lineBytes) << "whole lines only";
  const size_t lines = file.size() / lineBytes;
  for (size_t i = 0; i < lines; ++i) {
    ASSERT_EQ(head + text(total - lines + i) + "\"\n", file.substr(i * lineBytes, lineBytes)) << i;
  }
}

}  // namespace
