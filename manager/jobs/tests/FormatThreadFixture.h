#pragma once
// What the format threads' tests share: the application's callback target, the receive thread's way to a free
// block, and a fixture with the manager record, the logger caught in memory and short worker time-outs.
// PSFORMAT_TRACE=1 prints the whole trace to the console.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "QvMpgRecords.h"
#include "manager/CBoardObject.h"
#include "manager/CEncObject.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"
#include "platform/sys/Event.h"
#include "platform/sys/Paths.h"
#include "platform/sys/Timeouts.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Wait.h"

namespace qv::test {

/// What the application's callback received, in order.
struct CallbackSink {
  std::mutex lock;
  std::vector<uint8_t> data;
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

/// A free block of `fifo` for the board, as the receive thread gets one: while the readers hold every block it
/// waits on the FIFO's free event (bounded); null when none came back, or at once when `failed` (the job's failure
/// event, whose readers then return nothing) is set.
inline CEncodeBlock* TakeFreeBlock(CEncodeFIFO& fifo, qv::sys::Event* failed = nullptr) {
  qv::sys::Event* freed = nullptr;
  EXPECT_EQ(0, fifo.GetFreeEvent(&freed));
  const auto end = std::chrono::steady_clock::now() + kWaitLimit;
  for (;;) {
    CEncodeBlock* block = nullptr;
    EncodeBlockControl* control = nullptr;
    EXPECT_EQ(0, fifo.GetBlock(&block, &control));
    if (block || !freed) return block;
    // Reset first, then look again: a block freed between the look and the reset is not missed.
    freed->Reset();
    EXPECT_EQ(0, fifo.GetBlock(&block, &control));
    if (block) {
      freed->Set();
      return block;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return nullptr;
    qv::sys::Waitable* waits[] = {freed, failed};
    const size_t count = failed ? 2 : 1;
    if (qv::sys::WaitForAny(std::span(waits, count), static_cast<uint32_t>(left.count())) != qv::sys::kWaitObject0)
      return nullptr;
  }
}

class FormatThreadFixture : public LoggedTest {
 protected:
  FormatThreadFixture() : LoggedTest(Trace() ? "print all" : "print error warning", Trace() ? "console" : nullptr) {}

  void SetUp() override {
    LoggedTest::SetUp();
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
    LoggedTest::TearDown();
  }

  static bool Trace() { return std::getenv("PSFORMAT_TRACE") != nullptr; }
  /// A real-time job of `cond` under the fixture's manager record, on a board with default parameters.
  std::unique_ptr<CEncObject> NewJob(const SqvEncConditionRT& cond) {
    SqvAllParam all{};
    CBoardParam board(1, nullptr, &all);
    int32_t rc = -1;
    auto job = std::make_unique<CEncObject>(m_view.get(), &board, &cond, &m_dma, &rc);
    EXPECT_EQ(0, rc);
    return job;
  }
  std::string Path(const char* name) const { return qv::sys::Root() + "/" + name; }

  static constexpr uint32_t kBlockSize = 16384;
  static constexpr size_t kVideoPerBlock = 7000;

  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  qv::manager::SqvManParamArea m_area{};
  std::unique_ptr<CManParam> m_view;
  SDMA_FIFO m_dma{4, 16, 128};
};

}  // namespace qv::test
