/*
 * Ties a compile module's dlopen handle to the lifetime of one object: Load hands out an object
 * only after the file was found, opened and searched for its entry, and the destructor gives the
 * handle back.
 */
#include "platform/host/PlugInLibrary.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace qv::host {

std::unique_ptr<PlugInLibrary> PlugInLibrary::Load(const std::string& path, std::string* error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    *error = "plug-in not found: " + path;
    return nullptr;
  }
  ::dlerror();
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    *error = "plug-in cannot be loaded: " + std::string(why ? why : path);
    return nullptr;
  }
  void* entry = ::dlsym(handle, kCompileEntryName);
  if (!entry) {
    *error = "plug-in has no entry " + std::string(kCompileEntryName) + ": " + path;
    ::dlclose(handle);
    return nullptr;
  }
  return std::unique_ptr<PlugInLibrary>(
      new PlugInLibrary(handle, reinterpret_cast<CompileEntryFunc>(entry), path));
}

PlugInLibrary::~PlugInLibrary() { ::dlclose(m_handle); }

bool PlugInLibrary::IsLoaded(const std::string& path) {
  // RTLD_NOLOAD yields a handle only for a library already loaded, but that handle still adds a
  // reference, which the dlclose below takes back.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (!handle) return false;
  ::dlclose(handle);
  return true;
}

}  // namespace qv::host
