#pragma once
// The installed version that the installer records in the registry, shown by the About box and written into the
// encode report.

#include <cstdint>
#include <string>

namespace qv::controller {

/// Where the installer records the installed version (value "InstallVer").
constexpr char kInstallInfoKey[] = "Software\\Velmora Technologies, Inc.\\KR-540/760\\Install Info";

/// The installed version, read into a buffer of `bufferBytes` (terminator included). Empty when the key or the
/// value is missing, when the value is not text, and when it does not fit: a cut version would name another one.
[[nodiscard]] std::string InstalledVersion(uint32_t bufferBytes);

}  // namespace qv::controller
