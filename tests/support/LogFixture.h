#pragma once
// The process logger in tests: the registry values it reads ("Print Mode", "Print File" under the manager's
// key) and a capture of what it writes to the debugger. LoggedTest.h joins both into a fixture.

#include <mutex>
#include <string>

namespace qv::test {

constexpr const char kManagerKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\QV-540/760\\ZE-Rozezud99";

/// Writes the string values that are not null into HKLM\<key> (the test fails when it cannot).
void SetLogValues(const char* key, const char* mode, const char* file);

/// Catches the debugger output of the process (where the logger prints without a file) from construction to
/// destruction. Any thread may write while the test reads.
class DebugOutputCapture {
 public:
  DebugOutputCapture();
  ~DebugOutputCapture();
  DebugOutputCapture(const DebugOutputCapture&) = delete;
  DebugOutputCapture& operator=(const DebugOutputCapture&) = delete;

  std::string Text() const;
  bool Contains(const std::string& text) const { return Text().find(text) != std::string::npos; }
  void Clear();

 private:
  mutable std::mutex m_lock;
  std::string m_text;  // guarded by m_lock
};

}  // namespace qv::test
