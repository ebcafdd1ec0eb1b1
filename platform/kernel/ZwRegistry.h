#pragma once
// The driver's registry calls, on the system's registry (platform/sys/Registry.h). Absolute names start with
// "\Registry\Machine\", which is HKEY_LOCAL_MACHINE; a name with a RootDirectory is relative to that key. Key
// and value names are ASCII, as the registry keeps them.

#include "platform/kernel/NtDefs.h"
#include "platform/kernel/UnicodeString.h"

using HANDLE = PVOID;
using PHANDLE = HANDLE*;
using ACCESS_MASK = ULONG;
using PULONG = ULONG*;

constexpr ULONG OBJ_CASE_INSENSITIVE = 0x00000040;
constexpr ULONG OBJ_KERNEL_HANDLE = 0x00000200;

struct OBJECT_ATTRIBUTES {
  ULONG Length;
  HANDLE RootDirectory;
  PUNICODE_STRING ObjectName;
  ULONG Attributes;
  PVOID SecurityDescriptor;
  PVOID SecurityQualityOfService;
};
using POBJECT_ATTRIBUTES = OBJECT_ATTRIBUTES*;

inline void InitializeObjectAttributes(POBJECT_ATTRIBUTES attributes, PUNICODE_STRING name, ULONG flags,
                                       HANDLE root, PVOID securityDescriptor) {
  *attributes = {sizeof(OBJECT_ATTRIBUTES), root, name, flags, securityDescriptor, nullptr};
}

// The registry's values: the access rights, options and types are the system's published ones.
constexpr ACCESS_MASK KEY_QUERY_VALUE = 0x0001, KEY_SET_VALUE = 0x0002, KEY_CREATE_SUB_KEY = 0x0004,
                      KEY_READ = 0x20019, KEY_WRITE = 0x20006, KEY_ALL_ACCESS = 0xF003F;
constexpr ULONG REG_OPTION_NON_VOLATILE = 0, REG_OPTION_VOLATILE = 1;
constexpr ULONG REG_CREATED_NEW_KEY = 1, REG_OPENED_EXISTING_KEY = 2;
constexpr ULONG REG_NONE = 0, REG_SZ = 1, REG_EXPAND_SZ = 2, REG_BINARY = 3, REG_DWORD = 4, REG_MULTI_SZ = 7;

enum KEY_VALUE_INFORMATION_CLASS { KeyValueBasicInformation = 0, KeyValueFullInformation = 1,
                                   KeyValuePartialInformation = 2 };

struct KEY_VALUE_PARTIAL_INFORMATION {
  ULONG TitleIndex;
  ULONG Type;
  ULONG DataLength;
  UCHAR Data[1];
};
using PKEY_VALUE_PARTIAL_INFORMATION = KEY_VALUE_PARTIAL_INFORMATION*;

/// Opens the key, creating it (and the keys above it) with `CreateOptions` when missing.
[[nodiscard]] NTSTATUS ZwCreateKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                                   ULONG TitleIndex, PUNICODE_STRING Class, ULONG CreateOptions, PULONG Disposition);
/// Opens an existing key; STATUS_OBJECT_NAME_NOT_FOUND when there is none.
[[nodiscard]] NTSTATUS ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes);
[[nodiscard]] NTSTATUS ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG TitleIndex, ULONG Type,
                                     PVOID Data, ULONG DataSize);
/// KeyValuePartialInformation only. *ResultLength is the size the whole answer needs; STATUS_BUFFER_TOO_SMALL when
/// not even the fixed part fits, STATUS_BUFFER_OVERFLOW (with the fixed part filled) when the data does not.
[[nodiscard]] NTSTATUS ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                                       KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                                       ULONG Length, PULONG ResultLength);
NTSTATUS ZwClose(HANDLE Handle);
