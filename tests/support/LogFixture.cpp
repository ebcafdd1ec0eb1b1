#include "tests/support/LogFixture.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/sys/DebugOutput.h"
#include "platform/sys/Registry.h"

namespace qv::test {

void SetLogValues(const char* key, const char* mode, const char* file) {
  qv::sys::HKEY h = nullptr;
  ASSERT_EQ(0, qv::sys::RegCreateKeyExA(qv::sys::HKEY_LOCAL_MACHINE, key, 0, qv::sys::KEY_ALL_ACCESS, &h, nullptr));
  auto set = [&](const char* name, const char* value) {
    if (!value) return;
    EXPECT_EQ(0, qv::sys::RegSetValueExA(h, name, qv::sys::REG_SZ, reinterpret_cast<const uint8_t*>(value),
                                         static_cast<uint32_t>(std::strlen(value) + 1)));
  };
  set("Print Mode", mode);
  set("Print File", file);
  qv::sys::RegCloseKey(h);
}

DebugOutputCapture::DebugOutputCapture() {
  qv::sys::SetDebugOutputSink([this](std::string_view s) {
    std::lock_guard<std::mutex> hold(m_lock);
    m_text += s;
  });
}

DebugOutputCapture::~DebugOutputCapture() { qv::sys::SetDebugOutputSink(nullptr); }

std::string DebugOutputCapture::Text() const {
  std::lock_guard<std::mutex> hold(m_lock);
  return m_text;
}

void DebugOutputCapture::Clear() {
  std::lock_guard<std::mutex> hold(m_lock);
  m_text.clear();
}

}  // namespace qv::test
