// The output-request FIFO and the file-output thread: requests come out in order, leftovers are discarded with a
// warning, and the thread in slot 3 writes everything the stream thread queued through CAVStream into a callback
// and a file, ends after the stream thread, and records a failing write as the job's error without leaking it.

#include "stream/fifo/CStreamManFIFO.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "manager/CEncObject.h"
#include "manager/CManParam.h"
#include "manager/ManagerRecord.h"
#include "manager/jobs/FileOutputThread.h"
#include "platform/sys/Event.h"
#include "platform/sys/Timeouts.h"
#include "stream/CAVStream.h"
#include "stream/CStream.h"
#include "stream/files/CCallbackStream.h"
#include "stream/files/qvmanFile.h"
#include "tests/support/AreaTestSupport.h"
#include "tests/support/Files.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Packed.h"
#include "tests/support/Wait.h"

namespace {

using namespace std::chrono_literals;
using qv::test::CountingPieces;
using qv::test::VectorArea;

using qv::test::Val;

/// An area that counts its deletion atomically: the file-output thread deletes it.
class CountedArea : public VectorArea {
 public:
  CountedArea(std::vector<std::vector<uint8_t>> pieces, std::atomic<int>* deleted)
      : VectorArea(std::move(pieces)), m_deleted(deleted) {}
  ~CountedArea() override { ++*m_deleted; }

 private:
  std::atomic<int>* m_deleted;
};

/// An area whose bytes say which request it is: `pieces` pieces of `n` bytes, all equal to `tag`.
VectorArea* TaggedArea(uint8_t tag, std::atomic<int>* deleted, size_t pieces = 2, size_t n = 4) {
  return new CountedArea(std::vector<std::vector<uint8_t>>(pieces, std::vector<uint8_t>(n, tag)), deleted);
}

}  // namespace

// ---- The FIFO alone -------------------------------------------------------------------------------------------------

class CStreamManFIFOTest : public qv::test::LoggedTest {};

TEST_F(CStreamManFIFOTest, GivesRequestsInOrderAndSignalsEachAdd) {
  CStreamManFIFO fifo;
  ASSERT_TRUE(fifo.IsValid());
  qv::sys::Event* event = nullptr;
  ASSERT_EQ(0, fifo.GetAddEvent(&event));
  ASSERT_NE(nullptr, event);
  EXPECT_FALSE(event->IsSet());

  CStream* streams[] = {reinterpret_cast<CStream*>(0x10), reinterpret_cast<CStream*>(0x20)};
  int deleted = 0;
  std::vector<CPluralArea*> areas;
  for (int i = 0; i < 5; ++i) {
    areas.push_back(new VectorArea({{static_cast<uint8_t>(i)}}, &deleted));
    ASSERT_EQ(0, fifo.Add(streams[i % 2], areas.back(), static_cast<uint16_t>(0x8000 + i)));
    EXPECT_TRUE(event->IsSet());
  }
  for (int i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    CStream* s = nullptr;
    CPluralArea* a = nullptr;
    uint16_t attr = 0xFFFF;
    ASSERT_EQ(0, fifo.Get(&s, &a, &attr));
    EXPECT_EQ(streams[i % 2], s);
    EXPECT_EQ(areas[i], a);
    EXPECT_EQ(0x8000 + i, attr);
    delete a;
  }
  // empty: nulls and 0, and Get leaves the event to its reader
  CStream* s = reinterpret_cast<CStream*>(1);
  CPluralArea* a = reinterpret_cast<CPluralArea*>(1);
  uint16_t attr = 7;
  ASSERT_EQ(0, fifo.Get(&s, &a, &attr));
  EXPECT_EQ(nullptr, s);
  EXPECT_EQ(nullptr, a);
  EXPECT_EQ(0, attr);
  EXPECT_TRUE(event->IsSet());
  EXPECT_EQ(5, deleted);
  EXPECT_FALSE(Logged("exist data in STM FIFO"));
}

TEST_F(CStreamManFIFOTest, DeletingDiscardsWhatIsLeftWithAWarning) {
  struct Case {
    const char* name;
    int queued;
    bool warned;
  };
  const Case cases[] = {{"empty", 0, false}, {"one left", 1, true}, {"three left", 3, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    int deleted = 0;
    {
      CStreamManFIFO fifo;
      for (int i = 0; i < c.queued; ++i) ASSERT_EQ(0, fifo.Add(nullptr, new VectorArea({{1, 2}}, &deleted), 0));
    }
    EXPECT_EQ(c.queued, deleted);
    EXPECT_EQ(c.warned, Logged("! Warning : exist data in STM FIFO\n"));
  }
}

TEST_F(CStreamManFIFOTest, ProducerAndConsumerOnTwoThreadsKeepOrder) {
  constexpr int kCount = 2000;
  CStreamManFIFO fifo;
  qv::sys::Event* event = nullptr;
  ASSERT_EQ(0, fifo.GetAddEvent(&event));
  int deleted = 0;  // only the consumer deletes
  std::thread producer([&] {
    for (int i = 0; i < kCount; ++i) {
      auto* area = new VectorArea({{static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8)}}, &deleted);
      EXPECT_EQ(0, fifo.Add(nullptr, area, static_cast<uint16_t>(i)));
    }
  });
  int next = 0;
  while (next < kCount) {
    if (event->Wait(5000) != qv::sys::kWaitObject0) break;
    CStream* s = nullptr;
    CPluralArea* a = nullptr;
    uint16_t attr = 0;
    ASSERT_EQ(0, fifo.Get(&s, &a, &attr));
    if (!a) {
      event->Reset();
      // look again after the reset, as the file-output thread does
      ASSERT_EQ(0, fifo.Get(&s, &a, &attr));
      if (!a) continue;
      event->Set();
    }
    EXPECT_EQ(next, attr);
    EXPECT_EQ((std::vector<uint8_t>{static_cast<uint8_t>(next), static_cast<uint8_t>(next >> 8)}),
              qv::test::Bytes(*a));
    delete a;
    ++next;
  }
  producer.join();
  EXPECT_EQ(kCount, next);
  EXPECT_EQ(kCount, deleted);
}

TEST_F(CStreamManFIFOTest, HoldsABoundedAmountWhileAReaderDrains) {
  CStreamManFIFO fifo(100);
  auto area = [](uint8_t tag, size_t size) { return new VectorArea({std::vector<uint8_t>(size, tag)}); };
  // Before a reader is attached nothing waits; one request over the bound is taken into an empty FIFO.
  ASSERT_EQ(0, fifo.Add(nullptr, area(0, 300), 0));
  EXPECT_EQ(300u, fifo.QueuedBytes());
  fifo.AttachReader();
  CStream* s = nullptr;
  CPluralArea* a = nullptr;
  uint16_t attr = 0;
  ASSERT_EQ(0, fifo.Get(&s, &a, &attr));
  delete a;

  constexpr int kCount = 20;
  std::atomic<int> added{0};
  std::atomic<pid_t> producerId{0};
  std::thread producer([&] {
    producerId.store(qv::test::KernelThreadId());
    for (int i = 1; i <= kCount; ++i) {
      EXPECT_EQ(0, fifo.Add(nullptr, area(static_cast<uint8_t>(i), 40), static_cast<uint16_t>(i)));
      added.store(i);
    }
  });
  // The producer stops at two requests (80 bytes): a third would pass the bound, so it comes to wait in its Add.
  EXPECT_TRUE(qv::test::WaitUntil(
      [&] { return added.load() >= 2 && qv::test::IsThreadBlocked(producerId.load()); }));
  EXPECT_EQ(2, added.load());
  for (int next = 1; next <= kCount; ++next) {
    int32_t rc = 0;
    ASSERT_TRUE(qv::test::WaitUntil([&] {
      EXPECT_LE(fifo.QueuedBytes(), 100u);
      rc = fifo.Get(&s, &a, &attr);
      return rc != 0 || a != nullptr;
    })) << "request " << next;
    ASSERT_EQ(0, rc);
    EXPECT_EQ(next, attr);
    delete a;
  }
  producer.join();
  // Once the reader has gone, the producer is never held.
  fifo.DetachReader();
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, fifo.Add(nullptr, area(1, 40), 0));
  EXPECT_EQ(200u, fifo.QueuedBytes());
}

// ---- The file-output thread ----------------------------------------------------------------------------------------

namespace {

/// What the application's output callback received, on the file-output thread.
struct CallbackLog {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> pieces;  // guarded by lock
  std::atomic<int> calls{0};
  int failAtCall = 0;  // 1-based; set before the thread starts
  int32_t failCode = 0;
  HEOBJ handle = nullptr;
  uint16_t type = 0;
  bool sameIds = true;  // guarded by lock
};
CallbackLog* g_callback = nullptr;

int32_t OutputCallback(HEOBJ hObj, uint16_t type, const void* data, uint32_t size) {
  CallbackLog& log = *g_callback;
  int call = ++log.calls;
  std::lock_guard<std::mutex> guard(log.lock);
  if (hObj != log.handle || type != log.type) log.sameIds = false;
  if (call == log.failAtCall) return log.failCode;
  const auto* p = static_cast<const uint8_t*>(data);
  log.pieces.emplace_back(p, p + size);
  return 0;
}

/// An output file through the file module: each piece is appended; the area is deleted once all are written.
class TestFileStream : public CStream {
 public:
  ~TestFileStream() override { Close(); }
  int32_t Open(const std::string& name) { return qvmanFOpen(&m_handle, name.c_str(), QVMANF_CREATE); }
  int32_t Close() override {
    if (m_handle) (void)qvmanFClose(m_handle);
    m_handle = 0;
    return 0;
  }
  int32_t Read(CPluralArea**, uint32_t, uint32_t*, uint32_t*) override { return kRefused; }
  int32_t Unread(CPluralArea*, uint32_t) override { return kRefused; }
  int32_t Write(CPluralArea* area, uint16_t) override {
    uint32_t count = 0;
    if (int32_t rc = area->Register(&count); rc != 0) return rc;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* data = nullptr;
      uint32_t size = 0;
      uint32_t written = 0;
      if (int32_t rc = area->Index(i, &data, &size); rc != 0) return rc;
      if (int32_t rc = qvmanFWrite(m_handle, data, size, &written); rc != 0) return rc;
    }
    delete area;
    return 0;
  }
  int32_t Seek(uint32_t, uint32_t*) override { return kRefused; }
  int32_t Tell(uint32_t pos[2]) override {
    pos[0] = pos[1] = 0;
    return kRefused;
  }
  int32_t SetEndOfFile() override { return kRefused; }
  int32_t Flush() override { return qvmanFFlush(m_handle); }
  int32_t GetStreamSize(uint32_t size[2]) override { return qvmanFGetSize(m_handle, size); }

 private:
  static constexpr int32_t kRefused = -1;
  uint32_t m_handle = 0;
};

/// A multiplex job's encoder object (needs neither board nor registry values) and a test thread that plays the
/// job's stream thread: it owns the FIFO and the outputs and queues writes through CAVStream.
class FileOutputThreadTest : public qv::test::LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    qv::sys::Timeouts t;
    t.fileOutputEventMs = 20;
    t.threadInitStepMs = 100;
    t.threadInitSteps = 50;
    t.threadEndMs = 10'000;
    m_timeouts = std::make_unique<qv::sys::ScopedTimeouts>(t);
    qvmanFInit();

    int32_t rc = 0;
    m_view = std::make_unique<CManParam>(&m_area, &rc);
    m_object = std::make_unique<CEncObject>(m_view.get(), &m_cond, &rc);
    ASSERT_EQ(0, rc);
    m_callback.handle = reinterpret_cast<HEOBJ>(m_object.get());
    m_callback.type = kQvOutVideoES;
    g_callback = &m_callback;
    ASSERT_EQ(0, m_callbackStream.Open(m_callback.handle, OutputCallback, kQvOutVideoES));
    m_filePath = m_root.dir() + "/out.bin";
    ASSERT_EQ(0, m_fileStream.Open(m_filePath));
  }
  void TearDown() override {
    if (m_object) {
      Status()->WaitAllThreads();
      Status()->Fifo().pStreamManFIFO.store(nullptr);
    }
    m_fifo.reset();
    m_fileStream.Close();
    m_object.reset();
    g_callback = nullptr;
    qvmanFExit();
    m_timeouts.reset();
    LoggedTest::TearDown();
  }

  CEncStatus* Status() { return m_object->Status(); }

  /// The stream thread's start-up: the FIFO in the status, its own slot in standby, then slot 3.
  void StartFileOutput(bool withFifo = true) {
    if (withFifo) {
      m_fifo = std::make_unique<CStreamManFIFO>();
      Status()->Fifo().pStreamManFIFO.store(m_fifo.get());
    }
    Status()->SetThreadStat(STREAM_TH_SLOT, TH_STAT_STANDBY);
    ASSERT_EQ(0, StartThread(FILEOUTPUT_TH_SLOT, m_object.get(), FileOutputThread));
  }
  /// Waits for slot 3 to reach `stat`, then collects the thread.
  void EndFileOutput(uint32_t stat) {
    EXPECT_TRUE(qv::test::WaitUntil([&] { return Status()->GetThreadStat(FILEOUTPUT_TH_SLOT) == stat; }))
        << "slot 3 is in state " << Status()->GetThreadStat(FILEOUTPUT_TH_SLOT);
    EXPECT_EQ(0, WaitThreadEnd(FILEOUTPUT_TH_SLOT, m_object.get()));
  }
  std::vector<uint8_t> CallbackBytes() {
    std::lock_guard<std::mutex> guard(m_callback.lock);
    std::vector<uint8_t> all;
    for (const auto& p : m_callback.pieces) all.insert(all.end(), p.begin(), p.end());
    return all;
  }
  std::vector<uint8_t> FileBytes() {
    std::string s = qv::test::ReadFileText(m_filePath);
    return {s.begin(), s.end()};
  }

  std::unique_ptr<qv::sys::ScopedTimeouts> m_timeouts;
  qv::manager::SqvManParamArea m_area{};
  SqvEncConditionMUX m_cond{};
  std::unique_ptr<CManParam> m_view;
  std::unique_ptr<CEncObject> m_object;
  CallbackLog m_callback;
  CCallbackStream m_callbackStream;
  TestFileStream m_fileStream;
  std::string m_filePath;
  std::unique_ptr<CStreamManFIFO> m_fifo;
};

}  // namespace

TEST_F(FileOutputThreadTest, WritesFiftyQueuedAreasToCallbackAndFileInOrder) {
  StartFileOutput();
  EXPECT_EQ(TH_STAT_STANDBY, Status()->GetThreadStat(FILEOUTPUT_TH_SLOT));
  CAVStream toCallback, toFile;
  ASSERT_EQ(0, toCallback.Open(&m_callbackStream, m_fifo.get()));
  ASSERT_EQ(0, toFile.Open(&m_fileStream, m_fifo.get()));

  std::atomic<int> deleted{0};
  std::vector<uint8_t> wantCallback, wantFile;
  for (int i = 0; i < 50; ++i) {
    // pieces of uneven sizes so that a reordered or dropped piece shows in the bytes
    auto pieces = CountingPieces({static_cast<uint32_t>(1 + i % 7), 16, static_cast<uint32_t>(i)},
                                 static_cast<uint8_t>(i * 5));
    std::vector<uint8_t> bytes;
    for (const auto& p : pieces) bytes.insert(bytes.end(), p.begin(), p.end());
    bool callback = i % 2 == 0;
    (callback ? wantCallback : wantFile).insert((callback ? wantCallback : wantFile).end(), bytes.begin(),
                                                bytes.end());
    ASSERT_EQ(0, (callback ? toCallback : toFile).Write(new CountedArea(std::move(pieces), &deleted), 0));
  }
  Status()->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
  EndFileOutput(TH_STAT_END);

  EXPECT_EQ(wantCallback, CallbackBytes());
  EXPECT_EQ(wantFile, FileBytes());
  EXPECT_EQ(50, deleted.load());
  {
    std::lock_guard<std::mutex> guard(m_callback.lock);
    EXPECT_TRUE(m_callback.sameIds);
  }
  EXPECT_EQ(0, Status()->ErrorCode());
  // The end is seen either as the FIFO runs empty or, when the stream thread ends later, after one more drain.
  size_t retry = Log().find("FileOutput Th. retry check by Stream Th end\n");
  size_t end = Log().find("FileOutput Th. end by Stream Th end\n");
  EXPECT_NE(std::string::npos, end);
  if (retry != std::string::npos) {
    EXPECT_LT(retry, end);
  }
  EXPECT_TRUE(Logged("QHide : FileOutputLoop start\n"));
  m_fifo.reset();
  EXPECT_FALSE(Logged("exist data in STM FIFO"));
}

struct FailCase {
  const char* name;
  int32_t earlier;  // an error recorded before the write fails, or 0
  int32_t want;
};
void PrintTo(const FailCase& c, std::ostream* os) { *os << c.name; }

class FailingWriteTest : public FileOutputThreadTest, public testing::WithParamInterface<FailCase> {};

TEST_P(FailingWriteTest, EndsTheThreadWithoutLeakingAndTheFirstErrorWins) {
  const FailCase& c = GetParam();
  m_callback.failAtCall = 5;  // the first piece of area 3 (two pieces per area)
  m_callback.failCode = -7;
  if (c.earlier) (void)SetErrorCode(Status(), c.earlier, qv::manager::kErrorModuleHost, c.earlier);
  StartFileOutput();
  CAVStream out;
  ASSERT_EQ(0, out.Open(&m_callbackStream, m_fifo.get()));
  std::atomic<int> deleted{0};
  for (int i = 1; i <= 6; ++i) ASSERT_EQ(0, out.Write(TaggedArea(static_cast<uint8_t>(i), &deleted), 0));

  EndFileOutput(TH_STAT_ERROR);
  SqvStatus s = Status()->ReadStatus();
  EXPECT_EQ(c.want, Val(s.dwErrorCode));
  EXPECT_EQ(qv::manager::kErrorModuleHost, Val(s.fudwErrorModule));
  EXPECT_EQ(c.want, Val(s.dwErrorCodeDetail));
  std::vector<uint8_t> want(8, 1);
  want.insert(want.end(), 8, 2);
  EXPECT_EQ(want, CallbackBytes());
  EXPECT_TRUE(Logged("# Error: -7 : FileOutput thread main loop\n"));
  // the failed area is gone (not leaked, not deleted twice); the three behind it wait for the FIFO's end
  EXPECT_EQ(3, deleted.load());
  m_fifo.reset();
  EXPECT_EQ(6, deleted.load());
  EXPECT_TRUE(Logged("! Warning : exist data in STM FIFO\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, FailingWriteTest,
                         testing::Values(FailCase{"WriteCode", 0, -7}, FailCase{"EarlierError", -31289, -31289}),
                         [](const testing::TestParamInfo<FailCase>& info) { return std::string(info.param.name); });

TEST_F(FileOutputThreadTest, AStreamThreadErrorLeavesTheQueueToTheFIFO) {
  StartFileOutput();
  Status()->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
  // the thread stops at its next time-out without an error of its own
  EndFileOutput(TH_STAT_END);
  EXPECT_EQ(0, Status()->ErrorCode());
  EXPECT_TRUE(Logged("! Warning : FileOutput Th. end by Stream Th error\n"));

  // requests queued now are never written: deleting the FIFO discards them
  std::atomic<int> deleted{0};
  for (int i = 1; i <= 4; ++i) ASSERT_EQ(0, m_fifo->Add(&m_callbackStream, TaggedArea(1, &deleted), 0));
  m_fifo.reset();
  EXPECT_EQ(4, deleted.load());
  EXPECT_EQ(0, m_callback.calls.load());
  EXPECT_TRUE(Logged("! Warning : exist data in STM FIFO\n"));
}

TEST_F(FileOutputThreadTest, AStreamThreadErrorThatWakesItEndsItAtOnce) {
  // Time-outs of an hour: only the wake-up can end the thread within the test's wait.
  qv::sys::Timeouts t = qv::sys::CurrentTimeouts();
  t.fileOutputEventMs = 3'600'000;
  qv::sys::ScopedTimeouts hour(t);
  StartFileOutput();
  CAVStream out;
  ASSERT_EQ(0, out.Open(&m_callbackStream, m_fifo.get()));
  std::atomic<int> deleted{0};
  ASSERT_EQ(0, out.Write(TaggedArea(4, &deleted, 1, 2), 0));  // queued before the error: still written
  Status()->SetThreadStat(STREAM_TH_SLOT, TH_STAT_ERROR);
  WakeFileOutputThread(Status());
  EndFileOutput(TH_STAT_END);
  EXPECT_EQ((std::vector<uint8_t>{4, 4}), CallbackBytes());
  EXPECT_EQ(0, Status()->ErrorCode());
  EXPECT_TRUE(Logged("! Warning : FileOutput Th. end by Stream Th error\n"));
}

TEST_F(FileOutputThreadTest, WithoutAFIFOTheThreadEndsAtStartUp) {
  StartFileOutput(/*withFifo=*/false);
  EndFileOutput(TH_STAT_ERROR);
  SqvStatus s = Status()->ReadStatus();
  EXPECT_EQ(kErrFileOutputNoFIFO, Val(s.dwErrorCode));
  EXPECT_EQ(qv::manager::kErrorModuleHost, Val(s.fudwErrorModule));
  EXPECT_EQ(kErrFileOutputNoFIFO, Val(s.dwErrorCodeDetail));
  EXPECT_TRUE(Logged("# Error: -21216 : Alloc StreamManFIFO("));
}

TEST_F(FileOutputThreadTest, WaitsThroughTimeOutsWhileTheStreamThreadRuns) {
  StartFileOutput();
  // Ten of the thread's time-outs pass with an empty FIFO and a running stream thread. The passing time is the
  // case itself: the thread has nowhere to get to, and the check is that it stays where it is.
  std::this_thread::sleep_for(10 * std::chrono::milliseconds(qv::sys::CurrentTimeouts().fileOutputEventMs));
  EXPECT_EQ(TH_STAT_STANDBY, Status()->GetThreadStat(FILEOUTPUT_TH_SLOT));
  CAVStream out;
  ASSERT_EQ(0, out.Open(&m_callbackStream, m_fifo.get()));
  std::atomic<int> deleted{0};
  ASSERT_EQ(0, out.Write(TaggedArea(9, &deleted, 1, 3), 0));
  EXPECT_TRUE(qv::test::WaitUntil([&] { return deleted.load() == 1; }));
  EXPECT_EQ((std::vector<uint8_t>{9, 9, 9}), CallbackBytes());
  Status()->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
  EndFileOutput(TH_STAT_END);
}

// Each request is queued just as the previous write returns, so now and then it lands between the thread's empty
// Get and its reset of the event. It must be written at once: while the stream thread runs, its time-outs never
// make the thread look at the FIFO, so a request whose signal was reset away would stay until the next one.
TEST_F(FileOutputThreadTest, ARequestAddedWhileTheEventIsResetIsWrittenAtOnce) {
  StartFileOutput();
  CAVStream out;
  ASSERT_EQ(0, out.Open(&m_callbackStream, m_fifo.get()));
  std::atomic<int> deleted{0};
  constexpr int kRounds = 3000;
  for (int i = 0; i < kRounds; ++i) {
    ASSERT_EQ(0, out.Write(TaggedArea(static_cast<uint8_t>(i), &deleted, 1, 1), 0));
    // spin, not sleep: the next request must follow the end of this write closely, at varying distances
    auto limit = std::chrono::steady_clock::now() + 5s;
    while (deleted.load() != i + 1 && std::chrono::steady_clock::now() < limit) {
    }
    ASSERT_EQ(i + 1, deleted.load()) << "request " << i << " stuck";
    std::atomic<int> spin{0};  // a busy pause the optimiser keeps
    while (spin.fetch_add(1, std::memory_order_relaxed) < (i * 37) % 400) {
    }
  }
  Status()->SetThreadStat(STREAM_TH_SLOT, TH_STAT_END);
  EndFileOutput(TH_STAT_END);
  EXPECT_EQ(kRounds, deleted.load());
}
