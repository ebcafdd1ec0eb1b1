#include "tests/support/GeneratedLocale.h"

#include <unistd.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "tests/support/Shell.h"

namespace qv::test {
namespace {

namespace fs = std::filesystem;

/// The folder of this process's generated locales, removed when the process ends.
const std::string& LocaleFolder() {
  static const std::string folder = [] {
    const fs::path dir = fs::temp_directory_path() / ("qv-locales-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::atexit([] {
      std::error_code ec;
      fs::remove_all(fs::temp_directory_path() / ("qv-locales-" + std::to_string(::getpid())), ec);
    });
    return dir.string();
  }();
  return folder;
}

std::string Made(const std::string& name) {
  const std::string full = name + ".UTF-8";
  if (!fs::exists(fs::path(LocaleFolder()) / full)) {
    // -c: the C library's sources give warnings that are no fault of the locale.
    (void)RunShell("localedef -c -i " + name + " -f UTF-8 '" + LocaleFolder() + "/" + full + "' >/dev/null 2>&1");
  }
  return full;
}

}  // namespace

GeneratedLocale::GeneratedLocale(const std::string& name)
    : m_previous(std::setlocale(LC_ALL, nullptr)), m_path("LOCPATH", LocaleFolder().c_str()) {
  const std::string full = Made(name);
  m_active = std::setlocale(LC_ALL, full.c_str()) != nullptr;
}

GeneratedLocale::~GeneratedLocale() { std::setlocale(LC_ALL, m_previous.c_str()); }

}  // namespace qv::test
