#include "platform/kernel/ZwRegistry.h"

#include <cstddef>
#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"

namespace {

namespace sys = qv::sys;

constexpr std::string_view kMachine = "\\registry\\machine";

NTSTATUS FromWinError(sys::LONG error) {
  switch (static_cast<uint32_t>(error)) {
    case sys::kErrorSuccess: return STATUS_SUCCESS;
    case sys::kErrorFileNotFound: return STATUS_OBJECT_NAME_NOT_FOUND;
    case sys::kErrorAccessDenied: return STATUS_ACCESS_DENIED;
    case sys::kErrorInvalidHandle: return STATUS_INVALID_HANDLE;
    case sys::kErrorKeyDeleted: return STATUS_INVALID_HANDLE;
    case sys::kErrorChildMustBeVolatile: return STATUS_CHILD_MUST_BE_VOLATILE;
    case sys::kErrorMoreData: return STATUS_BUFFER_OVERFLOW;
    default: return STATUS_UNSUCCESSFUL;
  }
}

// The name as the registry's ASCII, or false for a character outside it.
bool ToAscii(PCUNICODE_STRING name, std::string* out) {
  out->clear();
  if (name == nullptr) return true;
  for (USHORT i = 0; i < name->Length / sizeof(WCHAR); ++i) {
    if (name->Buffer[i] == 0 || name->Buffer[i] > 0x7F) return false;
    out->push_back(static_cast<char>(name->Buffer[i]));
  }
  return true;
}

// The parent key and the path below it that the attributes name.
NTSTATUS Resolve(POBJECT_ATTRIBUTES attributes, sys::HKEY* parent, std::string* path) {
  if (attributes == nullptr || !ToAscii(attributes->ObjectName, path)) return STATUS_OBJECT_NAME_INVALID;
  if (attributes->RootDirectory != nullptr) {
    *parent = static_cast<sys::HKEY>(attributes->RootDirectory);
    return STATUS_SUCCESS;
  }
  std::string lower = *path;
  for (char& c : lower) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  if (lower.compare(0, kMachine.size(), kMachine) != 0 ||
      (lower.size() > kMachine.size() && lower[kMachine.size()] != '\\')) {
    return STATUS_OBJECT_NAME_NOT_FOUND;
  }
  *parent = sys::HKEY_LOCAL_MACHINE;
  path->erase(0, std::min(path->size(), kMachine.size() + 1));
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS ZwCreateKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes,
                     ULONG /*TitleIndex*/, PUNICODE_STRING /*Class*/, ULONG CreateOptions, PULONG Disposition) {
  sys::HKEY parent = nullptr;
  std::string path;
  if (const NTSTATUS status = Resolve(ObjectAttributes, &parent, &path); !NT_SUCCESS(status)) return status;
  sys::HKEY key = nullptr;
  uint32_t disposition = 0;
  const NTSTATUS status = FromWinError(sys::RegCreateKeyExA(parent, path.c_str(), CreateOptions & REG_OPTION_VOLATILE,
                                                            DesiredAccess, &key, &disposition));
  if (!NT_SUCCESS(status)) return status;
  *KeyHandle = key;
  if (Disposition != nullptr) *Disposition = disposition;
  return STATUS_SUCCESS;
}

NTSTATUS ZwOpenKey(PHANDLE KeyHandle, ACCESS_MASK DesiredAccess, POBJECT_ATTRIBUTES ObjectAttributes) {
  sys::HKEY parent = nullptr;
  std::string path;
  if (const NTSTATUS status = Resolve(ObjectAttributes, &parent, &path); !NT_SUCCESS(status)) return status;
  sys::HKEY key = nullptr;
  const NTSTATUS status = FromWinError(sys::RegOpenKeyExA(parent, path.c_str(), 0, DesiredAccess, &key));
  if (NT_SUCCESS(status)) *KeyHandle = key;
  return status;
}

NTSTATUS ZwSetValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName, ULONG /*TitleIndex*/, ULONG Type, PVOID Data,
                       ULONG DataSize) {
  std::string name;
  if (!ToAscii(ValueName, &name)) return STATUS_OBJECT_NAME_INVALID;
  return FromWinError(sys::RegSetValueExA(static_cast<sys::HKEY>(KeyHandle), name.c_str(), Type,
                                          static_cast<const uint8_t*>(Data), DataSize));
}

NTSTATUS ZwQueryValueKey(HANDLE KeyHandle, PUNICODE_STRING ValueName,
                         KEY_VALUE_INFORMATION_CLASS KeyValueInformationClass, PVOID KeyValueInformation,
                         ULONG Length, PULONG ResultLength) {
  if (KeyValueInformationClass != KeyValuePartialInformation) return STATUS_INVALID_PARAMETER;
  std::string name;
  if (!ToAscii(ValueName, &name)) return STATUS_OBJECT_NAME_INVALID;
  const auto key = static_cast<sys::HKEY>(KeyHandle);
  uint32_t type = 0;
  uint32_t size = 0;
  if (const NTSTATUS status = FromWinError(sys::RegQueryValueExA(key, name.c_str(), &type, nullptr, &size));
      !NT_SUCCESS(status)) {
    return status;
  }
  constexpr ULONG kFixed = offsetof(KEY_VALUE_PARTIAL_INFORMATION, Data);
  *ResultLength = kFixed + size;
  if (Length < kFixed) return STATUS_BUFFER_TOO_SMALL;
  auto* info = static_cast<PKEY_VALUE_PARTIAL_INFORMATION>(KeyValueInformation);
  info->TitleIndex = 0;
  info->Type = type;
  info->DataLength = size;
  if (Length < kFixed + size) return STATUS_BUFFER_OVERFLOW;
  std::vector<uint8_t> data(size);
  if (const NTSTATUS status = FromWinError(sys::RegQueryValueExA(key, name.c_str(), &type, data.data(), &size));
      !NT_SUCCESS(status)) {
    return status;
  }
  std::memcpy(info->Data, data.data(), size);
  return STATUS_SUCCESS;
}

NTSTATUS ZwClose(HANDLE Handle) { return FromWinError(sys::RegCloseKey(static_cast<sys::HKEY>(Handle))); }
