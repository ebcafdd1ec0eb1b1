// The job status and the worker-thread slots: first error wins (also under concurrency), peaks, the report's lock
// order, and StartThread / WaitThreadEnd with shortened time-outs, including threads that outlive their waits.

#include "manager/CEncStatus.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "manager/CEncObject.h"
#include "manager/EncObjectReaper.h"
#include "manager/tests/EncJob.h"
#include "stream/fifo/CEncodeFIFO.h"
#include "platform/sys/Completion.h"
#include "platform/sys/Event.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/Packed.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using qv::manager::kErrThreadAlreadyRun;
using qv::manager::kErrThreadWait;

using qv::test::Val;

qv::sys::Timeouts Short(uint32_t stepMs, uint32_t steps, uint32_t endMs) {
  qv::sys::Timeouts t;
  t.threadInitStepMs = stepMs;
  t.threadInitSteps = steps;
  t.threadEndMs = endMs;
  return t;
}

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

using qv::test::EncJob;
using qv::test::WaitUntil;

// ---- Status record ------------------------------------------------------------------------------------------------

struct ErrorCall {
  int32_t code;
  uint32_t module;
  int32_t detail;
};
struct ErrorCase {
  const char* name;
  std::vector<ErrorCall> calls;
  ErrorCall want;
};

TEST(CEncStatusTest, SetErrorCodeKeepsTheFirstNegativeCode) {
  const ErrorCase cases[] = {
      {"nothing recorded", {}, {0, 0, 0}},
      {"a board error stays", {{-15200, 3, 77}, {-31642, 1, -31642}}, {-15200, 3, 77}},
      {"running, then ended normally", {{1, 1, 0}, {0, 1, 0}}, {0, 1, 0}},
      {"running, then an error", {{1, 1, 0}, {-31289, 1, -31289}}, {-31289, 1, -31289}},
      {"an error is not undone by the end", {{-31289, 1, -31289}, {0, 1, 0}, {1, 1, 0}}, {-31289, 1, -31289}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CEncStatus status;
    for (const auto& call : c.calls) EXPECT_EQ(0, SetErrorCode(&status, call.code, call.module, call.detail));
    SqvStatus s = status.ReadStatus();
    EXPECT_EQ(c.want.code, Val(s.dwErrorCode));
    EXPECT_EQ(c.want.module, Val(s.fudwErrorModule));
    EXPECT_EQ(c.want.detail, Val(s.dwErrorCodeDetail));
  }
}

TEST(CEncStatusTest, ConcurrentFailuresLeaveOneWholeTriple) {
  for (int round = 0; round < 50; ++round) {
    CEncStatus status;
    std::atomic<bool> go{false};
    std::vector<std::thread> threads;
    for (int i = 1; i <= 4; ++i) {
      threads.emplace_back([&, i] {
        while (!go.load()) {
        }
        (void)SetErrorCode(&status, -31000 - i, static_cast<uint32_t>(i), -i);
      });
    }
    std::thread reader([&] {
      while (!go.load()) {
      }
      for (int k = 0; k < 100; ++k) {
        SqvStatus s = status.ReadStatus();
        if (s.dwErrorCode < 0) {  // a snapshot never mixes two threads' triples
          int i = -31000 - s.dwErrorCode;
          ASSERT_EQ(static_cast<uint32_t>(i), Val(s.fudwErrorModule));
          ASSERT_EQ(-i, Val(s.dwErrorCodeDetail));
        }
      }
    });
    go.store(true);
    for (auto& t : threads) t.join();
    reader.join();
    SqvStatus s = status.ReadStatus();
    int i = -31000 - s.dwErrorCode;
    ASSERT_GE(i, 1);
    ASSERT_LE(i, 4);
    EXPECT_EQ(static_cast<uint32_t>(i), Val(s.fudwErrorModule));
    EXPECT_EQ(-i, Val(s.dwErrorCodeDetail));
  }
}

TEST(CEncStatusTest, PeaksOverflowAndHold) {
  CEncStatus status;
  (void)status.SetAudioPeak(0x7FFFFF, 0x7FFFFE);
  (void)status.SetAudioPeak(5, 0x100);
  SqvStatus s = status.ReadStatus();
  EXPECT_EQ(5u, Val(s.udwALeftPeak));
  EXPECT_EQ(0x100u, Val(s.udwARightPeak));
  EXPECT_EQ(1u, Val(s.isALeftOverflow));   // set at 0x7FFFFF and kept
  EXPECT_EQ(0u, Val(s.isARightOverflow));  // 0x7FFFFE is not an overflow
  EXPECT_EQ(0x7FFFFFu, Val(s.udwALeftPeakHold));
  EXPECT_EQ(0x7FFFFEu, Val(s.udwARightPeakHold));
}

TEST(CEncStatusTest, StatusWordsFromSeveralThreads) {
  CEncStatus status;
  std::thread audio([&] {
    for (int i = 0; i < 16; ++i) status.OrStatusHalf(offsetof(SqvStatus, fuwAudioWarning), uint16_t(1u << i));
  });
  std::thread video([&] {
    for (int i = 0; i < 8; ++i) status.OrStatusHalf(offsetof(SqvStatus, fuwVideoWarning), uint16_t(1u << i));
    status.SetStatusWord(offsetof(SqvStatus, udwNumVideoFrame), 42);
    status.SetEncodedTimeCode(SqvTimeCode{1, 2, 3, 4});
  });
  std::thread global([&] {
    status.OrStatusHalf(offsetof(SqvStatus, fuwGlobalWarning), 0x8000);
    status.OrStatusHalf(offsetof(SqvStatus, fuwMultiplexWarning), 0x0001);
  });
  audio.join();
  video.join();
  global.join();
  SqvStatus s = status.ReadStatus();
  EXPECT_EQ(0xFFFF, Val(s.fuwAudioWarning));
  EXPECT_EQ(0x00FF, Val(s.fuwVideoWarning));
  EXPECT_EQ(0x8000, Val(s.fuwGlobalWarning));
  EXPECT_EQ(0x0001, Val(s.fuwMultiplexWarning));
  EXPECT_EQ(42u, Val(s.udwNumVideoFrame));
  EXPECT_EQ(3, s.tcEncoded.bSecond);
  EXPECT_EQ(42u, status.GetStatusWord(offsetof(SqvStatus, udwNumVideoFrame)));
}

// The receive side writes the counters and the report while the application reads the report: GetReport holds the
// audio-frame mutex and the report mutex together, always in that order (ThreadSanitizer checks the order).
TEST(CEncStatusTest, ReportReadsWholeUnderConcurrentWriters) {
  CEncStatus status;
  std::atomic<bool> stop{false};
  std::thread receive([&] {
    for (uint32_t n = 1; n <= 2000; ++n) {
      (void)status.SetAudioFrames(n, n);
      (void)status.SetReport(n, n, n);
      (void)status.SetVideoFrames(n, n);
    }
    stop.store(true);
  });
  std::thread app([&] {
    while (!stop.load()) {
      uint32_t v1, v2, a, lo, hi;
      (void)status.GetReport(&v1, &v2, &a);
      ASSERT_EQ(v1, v2);
      ASSERT_EQ(v1, a);
      (void)status.GetAudioFrames(&lo, &hi);
      ASSERT_EQ(lo, hi);
      (void)status.GetVideoFrames(&lo, &hi);
      ASSERT_EQ(lo, hi);
    }
  });
  receive.join();
  app.join();
  uint32_t v1, v2, a;
  (void)status.GetReport(&v1, &v2, &a);
  EXPECT_EQ(2000u, a);
  uint16_t volume = 1;
  (void)status.GetAudioVolume(&volume);
  EXPECT_EQ(0, volume);  // nothing sets it: the volume sent is 0
}

// ---- Thread slots -------------------------------------------------------------------------------------------------

// The owner's withdrawal of the encode FIFO waits for the hold another thread has on it, and no new hold is given
// out meanwhile; once the hold ends, the FIFO is the owner's to free.
TEST(CEncStatusTest, EncodeFIFOIsWithdrawnOnlyOnceNoHoldIsLeft) {
  EncodeFIFOSlot slot;
  CEncodeFIFO fifo;
  EXPECT_FALSE(slot.Take()) << "nothing is published yet";
  slot.Publish(&fifo);
  std::atomic<uint32_t> owner{0};
  std::atomic<CEncodeFIFO*> withdrawn{nullptr};
  std::thread receive;
  {
    EncodeFIFOSlot::Hold hold = slot.Take();
    EXPECT_EQ(&fifo, hold.Get());
    receive = std::thread([&] {
      owner = qv::sys::CurrentThreadId();
      withdrawn = slot.Withdraw();
    });
    EXPECT_TRUE(qv::test::WaitUntil([&] { return owner != 0; }));
    EXPECT_TRUE(qv::test::AwaitThreadWaiting(owner)) << "the withdrawal waits for the hold";
    EXPECT_EQ(nullptr, slot.Get());
    EXPECT_FALSE(slot.Take()) << "no hold once the withdrawal began";
    EXPECT_EQ(nullptr, withdrawn.load());
  }
  receive.join();
  EXPECT_EQ(&fifo, withdrawn.load());
}

TEST(CEncStatusTest, ThreadUpWhenItSetsItsInitEvent) {
  qv::sys::ScopedTimeouts timeouts(Short(20, 100, 5000));
  qv::sys::Event finish(true, false);  // outlives the job, whose end waits for the thread
  EncJob job;
  auto start = Clock::now();
  ASSERT_EQ(0, StartThread(RECEIVE_TH_SLOT, job.Object(), [&](CEncObject* self) -> int32_t {
              CEncStatus* st = self->Status();
              auto ev = st->GetInitFinishEvent(RECEIVE_TH_SLOT);
              st->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_INIT);
              // An init that takes five of the starter's steps: the time itself is what the starter must wait
              // through, nothing this thread waits for.
              std::this_thread::sleep_for(100ms);
              st->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_STANDBY);
              if (!ev) return -31289;
              ev->Set();
              (void)finish.Wait(static_cast<uint32_t>(qv::test::kWaitLimit.count()));
              st->SetThreadStat(RECEIVE_TH_SLOT, TH_STAT_END);
              return 0;
            }));
  EXPECT_GE(ElapsedMs(start), 100);
  EXPECT_EQ(Val(TH_STAT_STANDBY), job.Status()->GetThreadStat(RECEIVE_TH_SLOT));
  EXPECT_TRUE(job.Status()->HasThread(RECEIVE_TH_SLOT));
  EXPECT_NE(0u, job.Status()->GetThreadId(RECEIVE_TH_SLOT));

  // a second start into the busy slot changes nothing
  uint32_t id = job.Status()->GetThreadId(RECEIVE_TH_SLOT);
  std::atomic<bool> ran{false};
  EXPECT_EQ(kErrThreadAlreadyRun, StartThread(RECEIVE_TH_SLOT, job.Object(), [&](CEncObject*) -> int32_t {
              ran.store(true);
              return 0;
            }));
  EXPECT_EQ(id, job.Status()->GetThreadId(RECEIVE_TH_SLOT));
  EXPECT_EQ(Val(TH_STAT_STANDBY), job.Status()->GetThreadStat(RECEIVE_TH_SLOT));

  finish.Set();
  EXPECT_EQ(0, WaitThreadEnd(RECEIVE_TH_SLOT, job.Object()));
  EXPECT_FALSE(ran.load());
  EXPECT_FALSE(job.Status()->HasThread(RECEIVE_TH_SLOT));
  EXPECT_EQ(0u, job.Status()->GetThreadId(RECEIVE_TH_SLOT));
  EXPECT_EQ(Val(TH_STAT_IDLE), job.Status()->GetThreadStat(RECEIVE_TH_SLOT));
  EXPECT_EQ(nullptr, job.Status()->GetInitFinishEvent(RECEIVE_TH_SLOT));
}

TEST(CEncStatusTest, RecordedErrorEndsTheInitWaitWithinOneStep) {
  qv::sys::ScopedTimeouts timeouts(Short(200, 60, 5000));
  EncJob job;
  qv::sys::Event release(true, false);
  auto start = Clock::now();
  EXPECT_EQ(0, StartThread(SEND_TH_SLOT, job.Object(), [&](CEncObject* self) -> int32_t {
              (void)SetErrorCode(self->Status(), -31291, 1, -31291);
              self->Status()->SetThreadStat(SEND_TH_SLOT, TH_STAT_ERROR);
              (void)release.Wait(qv::sys::kInfinite);  // never sets its init event
              return -31291;
            }));
  long ms = ElapsedMs(start);
  EXPECT_LT(ms, 30 * 200) << "long before the 60 init steps run out";
  EXPECT_EQ(-31291, job.Status()->ErrorCode());
  EXPECT_TRUE(job.Status()->HasThread(SEND_TH_SLOT));
  release.Set();
  EXPECT_EQ(0, WaitThreadEnd(SEND_TH_SLOT, job.Object()));
}

TEST(CEncStatusTest, WaitThreadEndOnAnEmptySlotReturnsAtOnce) {
  qv::sys::ScopedTimeouts timeouts(Short(20, 3, 60'000));
  EncJob job;
  auto start = Clock::now();
  for (uint32_t slot = 0; slot < kNumThreadSlots; ++slot) EXPECT_EQ(0, WaitThreadEnd(slot, job.Object()));
  EXPECT_LT(ElapsedMs(start), 30'000) << "long before the end wait runs out";
}

struct InitFailureCase {
  const char* name;
  bool endsAtOnce;  // the procedure returns without its event; otherwise it hangs until released
};

// A thread that neither sets its event nor records an error: -31604, the slot is emptied, and a thread that still
// runs is kept by the object (the object outlives it even when released meanwhile).
TEST(CEncStatusTest, InitWaitFailureEmptiesTheSlot) {
  const InitFailureCase cases[] = {{"thread ended without its event", true}, {"thread hangs in its init", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A thread that ended is noticed at once: with long steps, waiting them out would show plainly.
    qv::sys::ScopedTimeouts timeouts(c.endsAtOnce ? Short(10'000, 3, 5000) : Short(150, 3, 5000));
    EncJob job;
    qv::sys::Event release(true, false);
    std::atomic<uint32_t> seenType{0};
    auto start = Clock::now();
    EXPECT_EQ(kErrThreadWait, StartThread(STREAM_TH_SLOT, job.Object(), [&](CEncObject* self) -> int32_t {
                if (!c.endsAtOnce) (void)release.Wait(qv::sys::kInfinite);
                // a late thread still finds its object whole
                seenType.store(self->Param()->JobType());
                return 0;
              }));
    if (c.endsAtOnce) {
      EXPECT_LT(ElapsedMs(start), 10'000) << "no need to wait out the steps";
    }
    EXPECT_FALSE(job.Status()->HasThread(STREAM_TH_SLOT));
    EXPECT_EQ(0u, job.Status()->GetThreadId(STREAM_TH_SLOT));
    EXPECT_EQ(nullptr, job.Status()->GetInitFinishEvent(STREAM_TH_SLOT));
    if (!c.endsAtOnce) {
      EXPECT_TRUE(job.Status()->HasRunningThreads());
      size_t keptBefore = qv::manager::KeptEncObjects();
      qv::manager::EncObjectReaper reaper;
      reaper.Release(job.Release());
      EXPECT_EQ(keptBefore + 1, qv::manager::KeptEncObjects());
      release.Set();
      EXPECT_TRUE(qv::test::WaitUntil([&] { return qv::manager::KeptEncObjects() == keptBefore; }));
    }
    EXPECT_TRUE(qv::test::WaitUntil([&] { return seenType.load() == kQvMethodMux; }));
  }
}

// An end wait that runs out: -31604, the slot is emptied, the thread is kept; releasing the object then waits for
// the thread instead of freeing memory under it.
TEST(CEncStatusTest, EndWaitTimeOutKeepsTheObjectAlive) {
  qv::sys::ScopedTimeouts timeouts(Short(20, 50, 30));
  EncJob job;
  qv::sys::Event release(true, false);
  std::atomic<int> touched{0};
  ASSERT_EQ(0, StartThread(FILEOUTPUT_TH_SLOT, job.Object(), [&](CEncObject* self) -> int32_t {
              self->Status()->GetInitFinishEvent(FILEOUTPUT_TH_SLOT)->Set();
              (void)release.Wait(qv::sys::kInfinite);
              self->Status()->SetThreadStat(FILEOUTPUT_TH_SLOT, TH_STAT_END);
              (void)SetErrorCode(self->Status(), 0, 1, 0);
              touched.store(1);
              return 0;
            }));
  EXPECT_EQ(kErrThreadWait, WaitThreadEnd(FILEOUTPUT_TH_SLOT, job.Object()));
  EXPECT_FALSE(job.Status()->HasThread(FILEOUTPUT_TH_SLOT));
  EXPECT_TRUE(job.Status()->HasRunningThreads());

  size_t keptBefore = qv::manager::KeptEncObjects();
  qv::manager::EncObjectReaper reaper;
  reaper.Release(job.Release());
  EXPECT_EQ(keptBefore + 1, qv::manager::KeptEncObjects());
  EXPECT_EQ(0, touched.load());
  release.Set();
  EXPECT_TRUE(qv::test::WaitUntil([&] { return qv::manager::KeptEncObjects() == keptBefore; }));
  EXPECT_EQ(1, touched.load());
}

// The thread protocol: each thread starts its successor before it sets its own init event, and collects it at
// its end; the chain of WaitThreadEnd calls ends them from the last to the first.
TEST(CEncStatusTest, ThreadChainStartsAndEndsInOrder) {
  qv::sys::ScopedTimeouts timeouts(Short(50, 100, 5000));
  EncJob job;
  qv::sys::Event inputEnded(true, false);
  std::mutex orderLock;
  std::vector<uint32_t> ended;

  std::function<int32_t(CEncObject*, uint32_t)> worker = [&](CEncObject* self, uint32_t slot) -> int32_t {
    CEncStatus* st = self->Status();
    auto ev = st->GetInitFinishEvent(slot);
    st->SetThreadStat(slot, TH_STAT_INIT);
    st->SetThreadStat(slot, TH_STAT_STANDBY);
    if (slot + 1 < kNumThreadSlots) {
      int32_t rc = StartThread(slot + 1, self, [&, slot](CEncObject* o) { return worker(o, slot + 1); });
      if (rc != 0) return rc;
    }
    if (!ev) return -31291;
    ev->Set();
    if (slot + 1 == kNumThreadSlots) (void)inputEnded.Wait(qv::sys::kInfinite);
    int32_t rc = slot + 1 < kNumThreadSlots ? WaitThreadEnd(slot + 1, self) : 0;
    {
      std::lock_guard<std::mutex> lock(orderLock);
      ended.push_back(slot);
    }
    st->SetThreadStat(slot, TH_STAT_END);
    return rc;
  };
  ASSERT_EQ(0, StartThread(SEND_TH_SLOT, job.Object(), [&](CEncObject* o) { return worker(o, SEND_TH_SLOT); }));
  for (uint32_t slot = 0; slot < kNumThreadSlots; ++slot) {
    EXPECT_TRUE(job.Status()->HasThread(slot)) << slot;
    EXPECT_EQ(Val(TH_STAT_STANDBY), job.Status()->GetThreadStat(slot)) << slot;
  }
  inputEnded.Set();
  EXPECT_EQ(0, WaitThreadEnd(SEND_TH_SLOT, job.Object()));
  EXPECT_EQ((std::vector<uint32_t>{FILEOUTPUT_TH_SLOT, STREAM_TH_SLOT, RECEIVE_TH_SLOT, SEND_TH_SLOT}), ended);
  EXPECT_FALSE(job.Status()->HasRunningThreads());
}

}  // namespace
