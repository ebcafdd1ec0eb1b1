/*
 * Writes, follows and removes the HKEY_CLASSES_ROOT keys that lead from a program id to its class
 * id and from there to the server program to start. RegisterServerClass writes the links in both
 * directions, LocalServerPath walks them from program id to path, and UnregisterServerClass
 * deletes the same keys, so the subkeys named in the two must match.
 */
#include "platform/ipc/ClassRegistry.h"

#include "platform/sys/LastError.h"

namespace qv::ipc {
namespace {

using namespace qv::sys;

constexpr LONG kOk = kErrorSuccess;
constexpr LONG kMissing = kErrorFileNotFound;

LONG SetDefault(HKEY parent, const std::string& subKey, const std::string& value) {
  RegKey key;
  if (LONG rc = key.Create(parent, subKey.c_str()); rc != kOk) return rc;
  return RegSetString(key.Get(), nullptr, value);
}

/// Deletes `subKey` of HKEY_CLASSES_ROOT after its `children`; missing keys are skipped.
LONG DeleteWithChildren(const std::string& subKey, std::initializer_list<const char*> children) {
  // A registry key that still has subkeys cannot be deleted this way, so the children go first.
  for (const char* child : children) {
    const std::string path = subKey + "\\" + child;
    LONG rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, path.c_str());
    if (rc != kOk && rc != kMissing) return rc;
  }
  LONG rc = RegDeleteKeyA(HKEY_CLASSES_ROOT, subKey.c_str());
  return rc == kMissing ? kOk : rc;
}

}  // namespace

LONG RegisterServerClass(const ServerClass& cls) {
  const std::string classKey = "CLSID\\" + cls.clsid;
  const std::pair<std::string, std::string> values[] = {
      {cls.progId + "\\CLSID", cls.clsid},
      {classKey + "\\InprocHandler32", "ole32.dll"},
      {classKey + "\\LocalServer32", cls.serverPath},
      {classKey + "\\ProgID", cls.progId},
  };
  // A failure stops here and leaves the keys already written in place.
  for (const auto& [key, value] : values) {
    if (LONG rc = SetDefault(HKEY_CLASSES_ROOT, key, value); rc != kOk) return rc;
  }
  return kOk;
}

LONG UnregisterServerClass(const std::string& progId, const std::string& clsid) {
  // The program id goes first, so LocalServerPath no longer finds the class even if a later delete
  // fails.
  if (LONG rc = DeleteWithChildren(progId, {"CLSID"}); rc != kOk) return rc;
  return DeleteWithChildren("CLSID\\" + clsid, {"InprocHandler32", "LocalServer32", "ProgID"});
}

std::string LocalServerPath(const std::string& progId) {
  RegKey key;
  std::string clsid, path;
  if (key.Open(HKEY_CLASSES_ROOT, (progId + "\\CLSID").c_str()) != kOk ||
      RegGetString(key.Get(), nullptr, &clsid) != kOk || clsid.empty()) {
    return {};
  }
  if (key.Open(HKEY_CLASSES_ROOT, ("CLSID\\" + clsid + "\\LocalServer32").c_str()) != kOk ||
      RegGetString(key.Get(), nullptr, &path) != kOk) {
    return {};
  }
  return path;
}

}  // namespace qv::ipc
