// The driver's event log: the entry KaiLogMessage builds, byte by byte; the size rule and its truncation; the
// message table and the lines it gives the log file; the registry diagnostic.

#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DriverTest.h"
#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"
#include "platform/kernel/ErrorLog.h"
#include "platform/kernel/Io.h"
#include "platform/sys/Registry.h"
#include "tests/support/Files.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::driver::testing::DriverTest;
using qv::driver::testing::Events;
using qv::driver::testing::EventTexts;
using qv::driver::testing::kServiceKeyWin32;
using qv::kernel::ErrorLog;

class KaiLogTest : public testing::Test {
 protected:
  KaiLogTest() { ErrorLog::Instance().Clear(); }
  ~KaiLogTest() override { ErrorLog::Instance().Clear(); }

  static std::vector<UCHAR> OnlyEntry() {
    const auto entries = ErrorLog::Instance().Entries();
    EXPECT_EQ(1u, entries.size());
    return entries.empty() ? std::vector<UCHAR>{} : entries.back();
  }

  qv::test::TempRoot m_root;
};

// The text as the entry carries it: UTF-16, little-endian, with a 16-bit terminator.
std::vector<UCHAR> Utf16(const std::string& text) {
  std::vector<UCHAR> bytes;
  for (char c : text) bytes.insert(bytes.end(), {static_cast<UCHAR>(c), 0});
  bytes.insert(bytes.end(), {0, 0});
  return bytes;
}

TEST_F(KaiLogTest, ThirtyCharactersAndFourDumpBytesAreOneEntryOf114Bytes) {
  const std::string text = "HalAssignSlotResources success";
  ASSERT_EQ(30u, text.size());
  const UCHAR dump[4] = {0x11, 0x22, 0x33, 0x44};
  ASSERT_EQ(STATUS_SUCCESS, KaiLogMessage(nullptr, 0x0E, 0xE0012FFC, 0x4007006F, text.c_str(), sizeof dump, dump));

  std::vector<UCHAR> expected = {
      0x0E,                                            // major function code, from the caller
      0x00,                                            // retry count
      0x04, 0x00,                                      // dump size
      0x01, 0x00,                                      // one string
      0x34, 0x00,                                      // string offset: 48 + the dump
      0x00, 0x00,                                      // event category
      0x00, 0x00,                                      // (alignment of the event code)
      0x6F, 0x00, 0x07, 0x40,                          // event code 0x4007006F
      0x00, 0x00, 0x00, 0x00,                          // unique value
      0x00, 0x00, 0x00, 0x00,                          // final status
      0x00, 0x00, 0x00, 0x00,                          // sequence number
      0xFC, 0x2F, 0x01, 0xE0,                          // control code, from the caller
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // device offset
      0x11, 0x22, 0x33, 0x44,                          // the dump, at offset 40
      0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,  // (up to the string offset)
  };
  const std::vector<UCHAR> unicode = Utf16(text);
  expected.insert(expected.end(), unicode.begin(), unicode.end());
  ASSERT_EQ(114u, expected.size());
  EXPECT_EQ(expected, OnlyEntry());
}

TEST_F(KaiLogTest, SixtyCharactersAndTwentyEightDumpBytesAreCutToTheTruncationMessage) {
  const std::string text = "0123456789abcdefghijABCDEFGHIJ0123456789abcdefghijABCDEFGHIJ";
  ASSERT_EQ(60u, text.size());
  UCHAR dump[28];
  for (UCHAR i = 0; i < sizeof dump; ++i) dump[i] = static_cast<UCHAR>(0xA0 + i);
  ASSERT_EQ(STATUS_SUCCESS, KaiLogMessage(nullptr, 0, 0, 0xC0070002, text.c_str(), sizeof dump, dump));

  const std::vector<UCHAR> entry = OnlyEntry();
  ASSERT_EQ(82u, entry.size()) << "16 bytes of text, 16 of dump and 50";
  IO_ERROR_LOG_PACKET packet;
  std::memcpy(&packet, entry.data(), sizeof packet);
  EXPECT_EQ(static_cast<NTSTATUS>(0x80070065u), packet.ErrorCode);
  EXPECT_EQ(16, packet.DumpDataSize);
  EXPECT_EQ(48 + 16, packet.StringOffset);
  EXPECT_EQ(std::vector<UCHAR>(dump, dump + 16), std::vector<UCHAR>(entry.begin() + 40, entry.begin() + 56));
  EXPECT_EQ(Utf16("01234567"), std::vector<UCHAR>(entry.begin() + 64, entry.end()));
}

TEST_F(KaiLogTest, EntriesUpToTheLimitStayWholeAndOnlyALongTextIsCut) {
  struct Case {
    const char* name;
    size_t textChars;
    ULONG dumpBytes;
    ULONG code;       // logged under
    size_t keptChars;
    ULONG keptDump;
    size_t size;
  };
  const Case cases[] = {
      {"at the limit", 51, 0, 0x4007006F, 51, 0, 152},
      {"one byte over", 51, 1, 0x80070065, 8, 1, 67},
      {"a short text keeps all of it", 7, 100, 0x80070065, 7, 16, 80},
      {"a text of 16 bytes is not cut", 8, 120, 0x80070065, 8, 16, 82},
      {"an odd dump puts the text off alignment", 4, 1, 0x4007006F, 4, 1, 59},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ErrorLog::Instance().Clear();
    std::string text;
    for (size_t i = 0; i < c.textChars; ++i) text.push_back(static_cast<char>('a' + i % 26));
    std::vector<UCHAR> dump(c.dumpBytes);
    for (size_t i = 0; i < dump.size(); ++i) dump[i] = static_cast<UCHAR>(i + 1);
    ASSERT_EQ(STATUS_SUCCESS,
              KaiLogMessage(nullptr, 0, 0, 0x4007006F, text.c_str(), c.dumpBytes, dump.data()));
    const std::vector<UCHAR> entry = OnlyEntry();
    ASSERT_EQ(c.size, entry.size());
    IO_ERROR_LOG_PACKET packet;
    std::memcpy(&packet, entry.data(), sizeof packet);
    EXPECT_EQ(static_cast<NTSTATUS>(c.code), packet.ErrorCode);
    EXPECT_EQ(c.keptDump, packet.DumpDataSize);
    EXPECT_EQ(std::vector<UCHAR>(dump.begin(), dump.begin() + c.keptDump),
              std::vector<UCHAR>(entry.begin() + 40, entry.begin() + 40 + c.keptDump));
    EXPECT_EQ(Utf16(text.substr(0, c.keptChars)),
              std::vector<UCHAR>(entry.begin() + packet.StringOffset, entry.end()));
  }
}

TEST(KaiMessagesTest, TheTableHoldsTheTwentyFiveMessagesAsTheEventViewerShowsThem) {
  const std::vector<std::pair<ULONG, std::string>> expected = {
      {0x40070000, "NOP information, (%1): %2.\r\n"},
      {0x4007006F, "DriverEntry, (%1): %2.\r\n"},
      {0x4007022B, "DebugMark of %1: %2.\r\n"},
      {0x400703E7, "Unload of %1: %2.\r\n"},
      {0x40071388, "Dispatch of %1: %2.\r\n"},
      {0x40071389, "StartIo of %1: %2.\r\n"},
      {0x4007138A, "ISR of %1: %2.\r\n"},
      {0x4007138B, "DpcForIsr of %1: %2.\r\n"},
      {0x4007138C, "AdapterControl of %1: %2.\r\n"},
      {0x4007138D, "CancelIo of %1: %2.\r\n"},
      {0x400713BA, "CmdSend, (%1): %2.\r\n"},
      {0x400713BB, "CmdSend Retry, (%1): %2.\r\n"},
      {0x400713C4, "AckRcv, (%1): %2.\r\n"},
      {0x400713C5, "AckRcv Retry, (%1): %2.\r\n"},
      {0x80070064, "Warning error, (%1): %2.\r\n"},
      {0x80070065, "Log Message is too big, (%1): <message/data is truncated> %2$\r\n"},
      {0x80070077, "INT without Cause, (%1): %2.\r\n"},
      {0xC0070000, "Hardware Error, (%1): %2.\r\n"},
      {0xC0070001, "Configuration Error, (%1): %2.\r\n"},
      {0xC0070002, "DD Internal Error, (%1): %2.\r\n"},
      {0xC0070003, "Timeout occur, (%1): %2.\r\n"},
      {0xC0070004, "Differ CMD in ACK, (%1): %2.\r\n"},
      {0xC0070005, "ErrorCode in ACK, (%1): %2.\r\n"},
      {0xC0070006, "DSP Error INT, (%1): %2.\r\n"},
      {0xC0070007, "Parameter Error, (%1): %2.\r\n"},
  };
  std::vector<std::pair<ULONG, std::string>> table;
  for (const qv::kernel::EventMessage& message : qv::driver::kMessageTable) {
    table.emplace_back(message.code, message.text);
  }
  EXPECT_EQ(expected, table);
}

std::vector<std::string> FileLines() {
  std::istringstream file(qv::test::ReadFileText(ErrorLog::FilePath()));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  return lines;
}

TEST_F(KaiLogTest, TheLogFileReadsAsTheDriversMessagesWithTheDeviceOrDriverName) {
  DRIVER_OBJECT driver{};
  ErrorLog::Instance().RegisterMessages(&driver, qv::driver::kDriverName, qv::driver::kMessageTable);
  UNICODE_STRING deviceName;
  RtlInitUnicodeString(&deviceName, u"\\Device\\QvMpg7");
  PDEVICE_OBJECT device = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoCreateDevice(&driver, 0, &deviceName, qv::driver::kDeviceType, 0, TRUE, &device));

  const ULONG status = 0xC000000D;
  (void)KaiLogMessage(device, 0, 0, 0xC0070002, "HalAssignSlotResources failed", sizeof status, &status);
  (void)KaiLogMessage(&driver, 0, 0, 0xC0070000, "Kai Device not found", 0, nullptr);
  (void)KaiLogMessage(device, 0, 0, 0xC0070002,
                      "MmMapIoSpace fail. Cannot map DSP Registers to nonpaged system space", 0, nullptr);
  const ULONG code = 0xE0012FFC;
  (void)KaiLogMessage(device, 14, code, 0xC0070007, "IoControl/Invalid function code", sizeof code, &code);
  IoDeleteDevice(device);
  // The table is the driver's: without it the entry is shown as it lies.
  ErrorLog::Instance().UnregisterMessages(&driver);
  (void)KaiLogMessage(&driver, 0, 0, 0xC0070002, "ZwCreateKey fails for Parameters", 0, nullptr);

  const std::vector<std::string> expected = {
      "DD Internal Error, (\\Device\\QvMpg7): HalAssignSlotResources failed. "
      "[event 0xC0070002 major 0x00 ioctl 0x00000000 dump 0D 00 00 C0]",
      "Hardware Error, (QvMpg): Kai Device not found. [event 0xC0070000 major 0x00 ioctl 0x00000000 dump]",
      "Log Message is too big, (\\Device\\QvMpg7): <message/data is truncated> MmMapIoS$ "
      "[event 0x80070065 major 0x00 ioctl 0x00000000 dump]",
      "Parameter Error, (\\Device\\QvMpg7): IoControl/Invalid function code. "
      "[event 0xC0070007 major 0x0E ioctl 0xE0012FFC dump FC 2F 01 E0]",
      "event 0xC0070002 major 0x00 ioctl 0x00000000 dump text \"ZwCreateKey fails for Parameters\"",
  };
  EXPECT_EQ(expected, FileLines());
}

class RegistryTestTest : public DriverTest {};

TEST_F(RegistryTestTest, LooksForTheDebugLogKeyOfTheDriversOwnServiceKey) {
  Plug(m_bus0, 3, m_board3);
  ASSERT_EQ(STATUS_SUCCESS, Load());
  qv::kernel::ErrorLog::Instance().Clear();

  RegistryTest(State(0));
  // A key of another service's name is not the driver's.
  qv::sys::RegKey otherKey;
  ASSERT_EQ(0, otherKey.Create(qv::sys::HKEY_LOCAL_MACHINE,
                               "System\\CurrentControlSet\\Services\\KaiEncoder\\DebugLog"));
  RegistryTest(State(0));
  qv::sys::RegKey ownKey;
  ASSERT_EQ(0, ownKey.Create(qv::sys::HKEY_LOCAL_MACHINE, (std::string(kServiceKeyWin32) + "\\DebugLog").c_str()));
  RegistryTest(State(0));

  const auto events = Events();
  ASSERT_EQ(3u, events.size());
  for (const auto& event : events) EXPECT_EQ(0xC0070002u, event.code) << "written whatever the verbose flag says";
  EXPECT_EQ((std::vector<std::string>{"RegistryTest. Error!  not found", "RegistryTest. Error!  not found",
                                      "RegistryTest. DebugLog Exists"}),
            EventTexts());
}

}  // namespace
