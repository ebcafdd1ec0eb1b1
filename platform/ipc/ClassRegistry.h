#pragma once
// The class keys of a local automation server, as a registering program writes them under HKEY_CLASSES_ROOT:
//   <progId>                       with the subkey "CLSID" (default value: the class id)
//   CLSID\{class id}               with the subkeys "InprocHandler32", "LocalServer32" (default value: the server's
//                                  absolute path) and "ProgID" (default value: the program id)
// A client finds the server to start through them (LocalServerPath).

#include <string>

#include "platform/sys/Registry.h"

namespace qv::ipc {

struct ServerClass {
  std::string progId;      // "KrMpgDeck.Application"
  std::string clsid;       // "{3E8A1C72-5F0D-4B96-A4C3-2D71E09B5F48}", with its braces
  std::string serverPath;  // the server program's absolute path
};

/// Writes the class keys; kErrorSuccess or the first registry error.
[[nodiscard]] sys::LONG RegisterServerClass(const ServerClass& cls);

/// Removes the class keys, each key's subkeys first and then the key. Keys already missing are no error;
/// kErrorSuccess or the first other registry error.
[[nodiscard]] sys::LONG UnregisterServerClass(const std::string& progId, const std::string& clsid);

/// The server path registered for `progId` (through its class id's "LocalServer32"); empty when the class is not
/// registered or names no server.
std::string LocalServerPath(const std::string& progId);

}  // namespace qv::ipc
