#pragma once
// One compile module loaded into the process: dlopen, its entry by name, dlclose.

#include <memory>
#include <string>

#include "platform/host/HostInterface.h"

namespace qv::host {

class PlugInLibrary {
 public:
  /// Loads the library at `path` and finds its entry. Null with `*error` saying which (a missing file, a library
  /// that cannot be loaded, a missing entry) when it fails; nothing stays loaded then.
  static std::unique_ptr<PlugInLibrary> Load(const std::string& path, std::string* error);
  /// Unloads the library (its static objects are destroyed here).
  ~PlugInLibrary();
  PlugInLibrary(const PlugInLibrary&) = delete;
  PlugInLibrary& operator=(const PlugInLibrary&) = delete;

  [[nodiscard]] int32_t Call(int32_t selector, StdParams* stdParams, intptr_t param1, intptr_t param2) const {
    return m_entry(selector, stdParams, param1, param2);
  }
  [[nodiscard]] const std::string& path() const { return m_path; }

  /// True while a library of that path is loaded in the process (asks the loader without loading it).
  static bool IsLoaded(const std::string& path);

 private:
  PlugInLibrary(void* handle, CompileEntryFunc entry, std::string path)
      : m_handle(handle), m_entry(entry), m_path(std::move(path)) {}
  void* m_handle;
  CompileEntryFunc m_entry;
  std::string m_path;
};

}  // namespace qv::host
