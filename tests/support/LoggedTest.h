#pragma once
// A fixture for tests of code that logs through the process logger: each case in its own root, the logger's lines
// caught in memory.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "stream/log/CLogObject.h"
#include "tests/support/LogFixture.h"
#include "tests/support/TestRoot.h"

namespace qv::test {

/// A case in its own root whose process logger prints the levels of `mode` ("print all", "print error",
/// "print error warning") to the debugger, caught for the test. Afterwards the logger is silent again.
class LoggedTest : public RootedTest {
 protected:
  explicit LoggedTest(const char* mode = "print all", const char* file = nullptr) : m_mode(mode), m_file(file) {}

  void SetUp() override {
    SetLogValues(kManagerKey, m_mode, m_file);
    m_capture = std::make_unique<DebugOutputCapture>();
    ASSERT_EQ(0, g_LogObject.ReadRegistry(kManagerKey));
  }
  void TearDown() override {
    (void)g_LogObject.ReadRegistry("SOFTWARE\\QvTest\\NoSuchKey");  // no values: silent for the next test
    m_capture.reset();
  }

  std::string Log() const { return m_capture ? m_capture->Text() : std::string(); }
  bool Logged(const std::string& text) const { return m_capture && m_capture->Contains(text); }
  void ClearLog() {
    if (m_capture) m_capture->Clear();
  }

 private:
  const char* m_mode;
  const char* m_file;
  std::unique_ptr<DebugOutputCapture> m_capture;
};

}  // namespace qv::test
