#pragma once
// Sets or removes an environment variable for the life of the object, and puts the old value back.

#include <cstdlib>
#include <optional>
#include <string>

namespace qv::test {

class ScopedEnv {
 public:
  /// `value` NULL removes the variable.
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

/// No screen for Qt to show on: no display and no platform named.
class NoScreen {
 public:
  NoScreen() = default;

 private:
  ScopedEnv m_platform{"QT_QPA_PLATFORM", nullptr};
  ScopedEnv m_display{"DISPLAY", nullptr};
  ScopedEnv m_wayland{"WAYLAND_DISPLAY", nullptr};
};

}  // namespace qv::test
