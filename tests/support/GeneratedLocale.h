#pragma once
// A user's locale for a test, generated with localedef into a folder of the test's own (a machine may have no
// locale but C), and made this process's locale (LC_ALL) for the life of the object, as a Qt program takes the
// user's locale from the environment when it starts.

#include <string>

#include "tests/support/ScopedEnv.h"

namespace qv::test {

class GeneratedLocale {
 public:
  /// `name` as localedef's input names it ("de_DE"), in UTF-8.
  explicit GeneratedLocale(const std::string& name);
  ~GeneratedLocale();
  GeneratedLocale(const GeneratedLocale&) = delete;
  GeneratedLocale& operator=(const GeneratedLocale&) = delete;

  /// True when the locale was made and is the process's now.
  bool active() const { return m_active; }

 private:
  std::string m_previous;  // the process's locale before
  ScopedEnv m_path;        // LOCPATH: where the C library finds the generated locale
  bool m_active = false;
};

}  // namespace qv::test
