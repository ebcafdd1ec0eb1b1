// Event-log entries: the size limit, what the layer keeps, and the line a person reads in the log file.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kernel/ErrorLog.h"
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

}  // namespace
