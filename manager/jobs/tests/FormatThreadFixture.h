#pragma once
// What the format threads' tests share: files read and written whole, shell commands for the outside tools, the
// application's callback target, and a fixture with the manager record, the logger caught in memory and short
// worker time-outs. PSFORMAT_TRACE=1 prints the whole trace to the console.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "QvMpgRecords.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "stream/files/qvmanFile.h"
#include "stream/log/CLogObject.h"
#include "tests/support/LogFixture.h"
#include "tests/support/TestRoot.h"

namespace qv::test {

using Bytes = std::vector<uint8_t>;

inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline bool Shell(const std::string& cmd) { return std::system(cmd.c_str()) == 0; }

/// What the application's callback received, in order.
struct CallbackSink {
  std::mutex lock;
  Bytes data;
  uint16_t type = 0;
};
inline CallbackSink g_sink;

inline int32_t Collect(HEOBJ, uint16_t type, const void* data, uint32_t size) {
  std::lock_guard<std::mutex> hold(g_sink.lock);
  g_sink.type = type;
  const auto* p = static_cast<const uint8_t*>(data);
  g_sink.data.insert(g_sink.data.end(), p, p + size);
  return 0;
}

class FormatThreadFixture : public RootedTest {
 protected:
  void SetUp() override {
    const bool trace = std::getenv("PSFORMAT_TRACE") != nullptr;
    SetLogValues(kManagerKey, trace ? "print all" : "print error warning", trace ? "console" : nullptr);
    qv::sys::SetDebugOutputSink([this](std::string_view s) {
      std::lock_guard<std::mutex> hold(m_logLock);
      m_log += s;
    });
    ASSERT_EQ(0, g_LogObject.ReadRegistry(kManagerKey));
    ASSERT_EQ(0, qvmanFInit());
    qv::sys::Timeouts t = qv::sys::CurrentTimeouts();
    t.workerEventMs = 50;
    t.fileOutputEventMs = 20;
    t.threadEndMs = 20'000;
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(t);
    int32_t rc = -1;
    m_view = std::make_unique<CManParam>(&m_area, &rc);
    ASSERT_EQ(0, rc);
    std::lock_guard<std::mutex> hold(g_sink.lock);
    g_sink.data.clear();
    g_sink.type = 0;
  }
  void TearDown() override {
    (void)qvmanFExit();
    (void)g_LogObject.ReadRegistry("SOFTWARE\\QvTest\\NoSuchKey");
    qv::sys::SetDebugOutputSink(nullptr);
  }

  std::string Path(const char* name) const { return qv::sys::Root() + "/" + name; }
  std::string Log() {
    std::lock_guard<std::mutex> hold(m_logLock);
    return m_log;
  }

  static constexpr uint32_t kBlockSize = 16384;
  static constexpr size_t kVideoPerBlock = 7000;

  std::string m_log;
  std::mutex m_logLock;
  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  qv::manager::SqvManParamArea m_area{};
  std::unique_ptr<CManParam> m_view;
  SDMA_FIFO m_dma{4, 16, 128};
};

}  // namespace qv::test
