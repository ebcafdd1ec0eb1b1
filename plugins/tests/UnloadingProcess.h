#pragma once
// The sanitizer's options for a process that unloads a plug-in: the libraries that go with it (the manager's
// FFmpeg and its GLib, and each library's copy of the registry's handle table, which is never destroyed) leave
// what they allocated at their start behind, which the leak check would count as the process's own. Every other
// check of the sanitizer stays on.

#include <cstdlib>
#include <string>

namespace qv::host::test {

/// ASAN_OPTIONS as this process has them, with the leak check off.
inline std::string UnloadingAsanOptions() {
  const char* options = std::getenv("ASAN_OPTIONS");
  return (options && *options ? std::string(options) + ":" : std::string()) + "detect_leaks=0";
}

}  // namespace qv::host::test
