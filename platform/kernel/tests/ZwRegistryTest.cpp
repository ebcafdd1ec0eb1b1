// The driver's registry calls reach the system registry: the board count the driver writes under its service key
// is the value the manager reads, and the key stays volatile.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "platform/kernel/UnicodeString.h"
#include "platform/kernel/ZwRegistry.h"
#include "platform/sys/Registry.h"
#include "tests/support/TestRoot.h"

namespace {

class ZwRegistryTest : public testing::Test {
 protected:
  qv::test::TempRoot m_root;
};

TEST_F(ZwRegistryTest, ValueWrittenUnderAVolatileKeyIsReadBackByBothSides) {
  // The name as the driver builds it: its registry path, then the subkey.
  WCHAR buffer[128];
  UNICODE_STRING path{0, sizeof buffer, buffer};
  ASSERT_EQ(STATUS_SUCCESS, RtlAppendUnicodeToString(&path, u"\\Registry\\Machine\\System\\CurrentControlSet"));
  UNICODE_STRING rest;
  RtlInitUnicodeString(&rest, u"\\Services\\qvboard\\Parameters");
  ASSERT_EQ(STATUS_SUCCESS, RtlAppendUnicodeStringToString(&path, &rest));

  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &path, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key = nullptr;
  ULONG disposition = 0;
  ASSERT_EQ(STATUS_SUCCESS,
            ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, REG_OPTION_VOLATILE, &disposition));
  EXPECT_EQ(REG_CREATED_NEW_KEY, disposition);
  UNICODE_STRING valueName;
  RtlInitUnicodeString(&valueName, u"NumOfCard");
  ULONG count = 2;
  ASSERT_EQ(STATUS_SUCCESS, ZwSetValueKey(key, &valueName, 0, REG_DWORD, &count, sizeof count));

  constexpr ULONG kFixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
  alignas(ULONG) UCHAR answer[kFixed + sizeof(ULONG)];
  ULONG needed = 0;
  EXPECT_EQ(STATUS_BUFFER_OVERFLOW, ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, answer,
                                                    kFixed + 1, &needed));
  EXPECT_EQ(sizeof answer, needed);
  ASSERT_EQ(STATUS_SUCCESS, ZwQueryValueKey(key, &valueName, KeyValuePartialInformation, answer, sizeof answer,
                                            &needed));
  const auto* info = reinterpret_cast<const KEY_VALUE_PARTIAL_INFORMATION*>(answer);
  EXPECT_EQ(REG_DWORD, info->Type);
  ASSERT_EQ(sizeof(ULONG), info->DataLength);
  ULONG readBack = 0;
  std::memcpy(&readBack, info->Data, sizeof readBack);
  EXPECT_EQ(2u, readBack);
  EXPECT_EQ(STATUS_SUCCESS, ZwClose(key));

  // The manager's side reads it through the Win32 calls.
  qv::sys::RegKey parameters;
  ASSERT_EQ(0, parameters.Open(qv::sys::HKEY_LOCAL_MACHINE,
                               "SYSTEM\\CurrentControlSet\\Services\\qvboard\\Parameters"));
  uint32_t numOfCard = 0;
  ASSERT_EQ(0, qv::sys::RegGetDword(parameters.Get(), "NumOfCard", &numOfCard));
  EXPECT_EQ(2u, numOfCard);

  // Volatile: gone after a restart.
  m_root.Restart();
  EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, ZwOpenKey(&key, KEY_READ, &attributes));
}

TEST_F(ZwRegistryTest, OnlyTheMachineHiveIsReachable) {
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, u"\\Registry\\User\\Somebody");
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
  HANDLE key = nullptr;
  EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr));
  RtlInitUnicodeString(&name, u"\\Registry\\MachineX\\Software");
  EXPECT_EQ(STATUS_OBJECT_NAME_NOT_FOUND, ZwCreateKey(&key, KEY_ALL_ACCESS, &attributes, 0, nullptr, 0, nullptr));
}

TEST(UnicodeStringTest, BuildsNamesAndRefusesWhatDoesNotFit) {
  WCHAR buffer[6];
  UNICODE_STRING text{0, sizeof buffer, buffer};
  ASSERT_EQ(STATUS_SUCCESS, RtlIntegerToUnicodeString(305, 10, &text));
  EXPECT_EQ(u"305", std::u16string(text.Buffer, text.Length / sizeof(WCHAR)));
  ASSERT_EQ(STATUS_SUCCESS, RtlIntegerToUnicodeString(0xBEEF, 16, &text));
  EXPECT_EQ(u"BEEF", std::u16string(text.Buffer, text.Length / sizeof(WCHAR)));
  EXPECT_EQ(STATUS_SUCCESS, RtlAppendUnicodeToString(&text, u"ab"));
  EXPECT_EQ(u"BEEFab", std::u16string(text.Buffer, text.Length / sizeof(WCHAR)));
  EXPECT_EQ(STATUS_BUFFER_TOO_SMALL, RtlAppendUnicodeToString(&text, u"c"));
  EXPECT_EQ(12, text.Length) << "unchanged";
  EXPECT_EQ(STATUS_BUFFER_OVERFLOW, RtlIntegerToUnicodeString(1234567, 10, &text));
  EXPECT_EQ(STATUS_INVALID_PARAMETER, RtlIntegerToUnicodeString(1, 7, &text));
}

}  // namespace
