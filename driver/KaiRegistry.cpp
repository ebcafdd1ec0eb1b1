#include "driver/KaiRegistry.h"

#include <string>

namespace qv::driver {

namespace {

// Written by DriverEntry before any request can arrive; read afterwards.
std::u16string g_serviceKey;
UNICODE_STRING g_serviceKeyString{};

// `base`\`subKey` as a counted string over `text`.
UNICODE_STRING SubKeyName(PCUNICODE_STRING base, PCWSTR subKey, std::u16string* text) {
  text->clear();
  if (base->Length != 0) text->assign(base->Buffer, base->Length / sizeof(WCHAR));
  text->push_back(u'\\');
  text->append(subKey);
  UNICODE_STRING name;
  RtlInitUnicodeString(&name, text->c_str());
  return name;
}

}  // namespace

NTSTATUS OpenSubKey(PCUNICODE_STRING base, PCWSTR subKey, ACCESS_MASK access, HANDLE* key) {
  std::u16string text;
  UNICODE_STRING name = SubKeyName(base, subKey, &text);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  return ZwOpenKey(key, access, &attributes);
}

NTSTATUS CreateSubKey(PCUNICODE_STRING base, PCWSTR subKey, ULONG createOptions, HANDLE* key) {
  std::u16string text;
  UNICODE_STRING name = SubKeyName(base, subKey, &text);
  OBJECT_ATTRIBUTES attributes;
  InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE | OBJ_KERNEL_HANDLE, nullptr, nullptr);
  ULONG disposition = 0;
  return ZwCreateKey(key, KEY_WRITE, &attributes, 0, nullptr, createOptions, &disposition);
}

void SetServiceKey(PCUNICODE_STRING registryPath) {
  g_serviceKey.clear();
  if (registryPath->Length != 0) g_serviceKey.assign(registryPath->Buffer, registryPath->Length / sizeof(WCHAR));
  RtlInitUnicodeString(&g_serviceKeyString, g_serviceKey.c_str());
}

PCUNICODE_STRING ServiceKey() { return &g_serviceKeyString; }

}  // namespace qv::driver
