#include "platform/sys/Device.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "platform/sys/Completion.h"
#include "platform/sys/LastError.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TestRoot.h"
#include "tests/support/Wait.h"

namespace qv::sys {
namespace {

constexpr char kName[] = "\\\\.\\QvTest0";
constexpr uint32_t kReadWrite = GENERIC_READ | GENERIC_WRITE;
// A control that needs read access (access bits 1), as the board's action controls do.
constexpr uint32_t kReadAccessCode = 0xE0016010;
constexpr uint32_t kAnyAccessCode = 0xE0012004;

/// A device that holds every request until the test completes it, or answers at once when told to.
class ScriptedDevice : public DeviceImpl {
 public:
  std::atomic<bool> immediate{false};
  std::atomic<int> opens{0}, closes{0}, cancels{0};

  uint32_t Open() override {
    ++opens;
    return 0;
  }
  void Close() override { ++closes; }
  void IoControl(std::shared_ptr<DeviceRequest> request) override { Take(std::move(request)); }
  void Read(std::shared_ptr<DeviceRequest> request) override { Take(std::move(request)); }
  void Cancel(DeviceRequest& request) override {
    std::lock_guard lock(m_mutex);
    auto it = std::find_if(m_held.begin(), m_held.end(), [&](const auto& r) { return r.get() == &request; });
    if (it != m_held.end()) {
      m_held.erase(it);
      ++cancels;
    }
  }

  /// Fills the oldest held request's output with `fill` and completes it; false when none is held. The buffer is
  /// written under the lock that Cancel takes, so a cancelled request's buffer is never touched afterwards.
  bool CompleteNext(uint32_t error, uint8_t fill) {
    std::lock_guard lock(m_mutex);
    if (m_held.empty()) return false;
    auto request = std::move(m_held.front());
    m_held.pop_front();
    Answer(*request, error, fill);
    return true;
  }
  size_t Held() {
    std::lock_guard lock(m_mutex);
    return m_held.size();
  }
  bool WaitHeld(size_t n) {
    std::unique_lock lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(5), [&] { return m_held.size() >= n; });
  }
  uint32_t LastCode() {
    std::lock_guard lock(m_mutex);
    return m_lastCode;
  }

 private:
  static void Answer(DeviceRequest& request, uint32_t error, uint8_t fill) {
    auto out = request.output();
    if (!out.empty()) std::memset(out.data(), fill, out.size());
    (void)request.Complete(error, static_cast<uint32_t>(out.size()));
  }
  void Take(std::shared_ptr<DeviceRequest> request) {
    std::lock_guard lock(m_mutex);
    m_lastCode = request->code();
    if (immediate) {
      Answer(*request, 0, 0x5A);
      return;
    }
    m_held.push_back(std::move(request));
    m_cv.notify_all();
  }

  std::mutex m_mutex;
  std::condition_variable m_cv;
  std::deque<std::shared_ptr<DeviceRequest>> m_held;
  uint32_t m_lastCode = 0;
};

class DeviceTest : public test::RootedTest {
 protected:
  void SetUp() override { ASSERT_TRUE(RegisterDevice("QvTest0", m_device)); }
  void TearDown() override { UnregisterDevice("QvTest0"); }

  DeviceHandle Open(uint32_t access = kReadWrite, uint32_t flags = FILE_FLAG_OVERLAPPED) {
    return OpenDevice(kName, access, 0, OPEN_EXISTING, flags);
  }

  std::shared_ptr<ScriptedDevice> m_device = std::make_shared<ScriptedDevice>();
};

// Read completions record what they saw here; each test resets it.
struct ReadLog {
  std::mutex mutex;
  std::vector<uint32_t> threads, errors, bytes;
};
ReadLog* g_reads = nullptr;

void OnRead(uint32_t error, uint32_t bytes, OVERLAPPED*) {
  std::lock_guard lock(g_reads->mutex);
  g_reads->threads.push_back(CurrentThreadId());
  g_reads->errors.push_back(error);
  g_reads->bytes.push_back(bytes);
}

TEST_F(DeviceTest, OpenRefusesMissingBadAndSecondOpens) {
  ASSERT_TRUE(RegisterDevice("QvShared", std::make_shared<ScriptedDevice>(), false));
  const DeviceHandle first = Open();
  ASSERT_NE(kInvalidHandleValue, first);

  struct Case {
    const char* name;
    uint32_t disposition;
    uint32_t error;
  };
  const Case cases[] = {
      {"\\\\.\\QvMissing", OPEN_EXISTING, kErrorFileNotFound},
      {"QvTest0", OPEN_EXISTING, kErrorInvalidName},
      {"\\\\.\\", OPEN_EXISTING, kErrorInvalidName},
      {kName, 0, kErrorInvalidParameter},
      {kName, OPEN_EXISTING, kErrorAccessDenied},           // exclusive and already open
      {"\\\\.\\qvtest0", OPEN_EXISTING, kErrorAccessDenied},  // names match without regard to case
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(kInvalidHandleValue, OpenDevice(c.name, kReadWrite, 0, c.disposition, FILE_FLAG_OVERLAPPED));
    EXPECT_EQ(c.error, GetLastError());
  }

  // A device registered shared takes any number of handles.
  const DeviceHandle s1 = OpenDevice("\\\\.\\QvShared", kReadWrite, 0, OPEN_EXISTING, 0);
  const DeviceHandle s2 = OpenDevice("\\\\.\\QvShared", kReadWrite, 0, OPEN_EXISTING, 0);
  EXPECT_NE(kInvalidHandleValue, s1);
  EXPECT_NE(kInvalidHandleValue, s2);
  EXPECT_TRUE(CloseDevice(s1));
  EXPECT_TRUE(CloseDevice(s2));
  EXPECT_TRUE(UnregisterDevice("QvShared"));

  EXPECT_TRUE(CloseDevice(first));
  EXPECT_FALSE(CloseDevice(first));
  EXPECT_EQ(kErrorInvalidHandle, GetLastError());
  const DeviceHandle again = Open();
  EXPECT_NE(kInvalidHandleValue, again);
  EXPECT_TRUE(CloseDevice(again));
  EXPECT_EQ(2, m_device->opens);
  EXPECT_EQ(2, m_device->closes);
  EXPECT_FALSE(RegisterDevice("qvtest0", m_device));
  EXPECT_EQ(kErrorAlreadyExists, GetLastError());
}

/// A device that keeps state per handle: each open is served by a scripted device of its own.
class PerHandleDevice : public ScriptedDevice {
 public:
  std::shared_ptr<DeviceImpl> ServeHandle(std::shared_ptr<DeviceImpl> /*self*/) override {
    auto served = std::make_shared<ScriptedDevice>();
    served->immediate = true;
    std::lock_guard lock(m_mutex);
    m_served.push_back(served);
    return served;
  }
  std::vector<std::shared_ptr<ScriptedDevice>> Served() {
    std::lock_guard lock(m_mutex);
    return m_served;
  }

 private:
  std::mutex m_mutex;
  std::vector<std::shared_ptr<ScriptedDevice>> m_served;
};

TEST_F(DeviceTest, EachHandleReachesTheObjectThatServesIt) {
  auto device = std::make_shared<PerHandleDevice>();
  ASSERT_TRUE(RegisterDevice("QvPerHandle", device, false));
  const DeviceHandle first = OpenDevice("\\\\.\\QvPerHandle", kReadWrite, 0, OPEN_EXISTING, 0);
  const DeviceHandle second = OpenDevice("\\\\.\\QvPerHandle", kReadWrite, 0, OPEN_EXISTING, 0);
  ASSERT_NE(kInvalidHandleValue, first);
  ASSERT_NE(kInvalidHandleValue, second);
  const auto served = device->Served();
  ASSERT_EQ(2u, served.size());
  uint32_t bytes = 0;
  ASSERT_TRUE(DeviceIoControl(second, kAnyAccessCode, nullptr, 0, nullptr, 0, &bytes, nullptr));
  EXPECT_TRUE(CloseDevice(second));
  EXPECT_EQ(1, served[0]->opens);
  EXPECT_EQ(0, served[0]->closes);
  EXPECT_EQ(0u, served[0]->LastCode());
  EXPECT_EQ(1, served[1]->opens);
  EXPECT_EQ(1, served[1]->closes);
  EXPECT_EQ(kAnyAccessCode, served[1]->LastCode());
  EXPECT_EQ(0, device->opens) << "the registered object serves no handle itself";
  EXPECT_TRUE(CloseDevice(first));
  EXPECT_EQ(1, served[0]->closes);
  EXPECT_TRUE(UnregisterDevice("QvPerHandle"));
}

// The child's answer, past what gtest itself prints.
std::string Answer(test::ChildProcess& child) {
  for (;;) {
    const std::string line = child.ReadLine();
    if (line.empty() || line.rfind("refused", 0) == 0 || line == "opened") return line;
  }
}

// The child registers the same device name in its own namespace and opens it; the parent holds it or has let go.
TEST_F(DeviceTest, ExclusiveOpenHoldsAcrossProcesses) {
  if (test::ChildRole() == "open") {
    ::setenv("XDG_RUNTIME_DIR", std::getenv("QV_TEST_PARENT_RUNTIME"), 1);  // the parent's lock files
    const DeviceHandle h = Open();
    test::TellParent(h == kInvalidHandleValue ? "refused " + std::to_string(GetLastError()) : "opened");
    if (h != kInvalidHandleValue && test::HearParent() == "close") CloseDevice(h);
    _exit(0);
  }
  if (!test::ChildRole().empty()) _exit(0);  // not this test's child

  const std::string filter = "DeviceTest.ExclusiveOpenHoldsAcrossProcesses";
  ::setenv("QV_TEST_PARENT_RUNTIME", m_root.runtime().c_str(), 1);
  const DeviceHandle h = Open();
  ASSERT_NE(kInvalidHandleValue, h);
  {
    test::ChildProcess child(filter, "open");
    ASSERT_TRUE(child.started());
    EXPECT_EQ("refused " + std::to_string(kErrorAccessDenied), Answer(child));
    EXPECT_EQ(0, child.Wait());
  }
  ASSERT_TRUE(CloseDevice(h));
  {
    // Now the child holds it; when it dies the lock goes with it.
    test::ChildProcess child(filter, "open");
    ASSERT_TRUE(child.started());
    ASSERT_EQ("opened", Answer(child));
    EXPECT_EQ(kInvalidHandleValue, Open());
    EXPECT_EQ(kErrorAccessDenied, GetLastError());
    child.Kill();
    child.Wait();
  }
  const DeviceHandle after = Open();
  EXPECT_NE(kInvalidHandleValue, after);
  EXPECT_TRUE(CloseDevice(after));
}

TEST_F(DeviceTest, ControlPendsUntilTheDeviceAnswers) {
  const DeviceHandle h = Open();
  ASSERT_NE(kInvalidHandleValue, h);
  Event event(true, true);  // the call resets it
  OVERLAPPED ov{};
  ov.hEvent = &event;
  const uint32_t in = 7;
  uint8_t out[16] = {};
  uint32_t returned = 99;
  EXPECT_FALSE(DeviceIoControl(h, kAnyAccessCode, &in, sizeof in, out, sizeof out, &returned, &ov));
  EXPECT_EQ(kErrorIoPending, GetLastError());
  EXPECT_EQ(0u, returned);
  EXPECT_FALSE(event.IsSet());
  EXPECT_FALSE(HasOverlappedIoCompleted(&ov));
  uint32_t bytes = 99;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &bytes, false));
  EXPECT_EQ(kErrorIoIncomplete, GetLastError());

  // The board answers only once the caller is seen blocked in its wait for the result.
  const uint32_t caller = CurrentThreadId();
  std::thread board([&] {
    ASSERT_TRUE(m_device->WaitHeld(1));
    EXPECT_TRUE(test::AwaitThreadWaiting(caller));
    m_device->CompleteNext(0, 0xA5);
  });
  EXPECT_TRUE(GetOverlappedResult(h, &ov, &bytes, true));
  board.join();
  EXPECT_EQ(sizeof out, bytes);
  EXPECT_EQ(0xA5, out[15]);
  EXPECT_TRUE(event.IsSet());
  EXPECT_EQ(kAnyAccessCode, m_device->LastCode());

  // A failure reaches the caller as the request's error.
  EXPECT_FALSE(DeviceIoControl(h, kAnyAccessCode, nullptr, 0, nullptr, 0, &returned, &ov));
  ASSERT_TRUE(m_device->CompleteNext(kErrorNotReady, 0));
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &bytes, true));
  EXPECT_EQ(kErrorNotReady, GetLastError());

  // Answered at once: true, with the count, and the event is set too.
  m_device->immediate = true;
  EXPECT_TRUE(DeviceIoControl(h, kAnyAccessCode, nullptr, 0, out, 4, &returned, &ov));
  EXPECT_EQ(4u, returned);
  EXPECT_TRUE(event.IsSet());
  EXPECT_TRUE(CloseDevice(h));
}

TEST_F(DeviceTest, ControlsWaitOnSynchronousHandlesAndCheckAccess) {
  const DeviceHandle h = Open(GENERIC_WRITE, 0);
  ASSERT_NE(kInvalidHandleValue, h);
  uint32_t returned = 0;
  EXPECT_FALSE(DeviceIoControl(h, kReadAccessCode, nullptr, 0, nullptr, 0, &returned, nullptr));
  EXPECT_EQ(kErrorAccessDenied, GetLastError());
  EXPECT_EQ(0u, m_device->Held());

  std::thread board([&] {
    ASSERT_TRUE(m_device->WaitHeld(1));
    m_device->CompleteNext(0, 1);
  });
  uint8_t out[8] = {};
  EXPECT_TRUE(DeviceIoControl(h, kAnyAccessCode, nullptr, 0, out, sizeof out, &returned, nullptr));
  board.join();
  EXPECT_EQ(8u, returned);
  EXPECT_EQ(1, out[0]);

  char buf[4];
  OVERLAPPED ov{};
  EXPECT_FALSE(ReadFileEx(h, buf, sizeof buf, &ov, OnRead));  // reads need an overlapped handle
  EXPECT_EQ(kErrorInvalidParameter, GetLastError());
  EXPECT_TRUE(CloseDevice(h));
}

TEST_F(DeviceTest, ReadCompletesOnTheIssuerInsideItsAlertableWait) {
  ReadLog log;
  g_reads = &log;
  const DeviceHandle h = Open();
  ASSERT_NE(kInvalidHandleValue, h);
  uint8_t buf[32];
  OVERLAPPED ov{};
  ASSERT_TRUE(ReadFileEx(h, buf, sizeof buf, &ov, OnRead));

  std::thread board([&] { m_device->CompleteNext(0, 0x11); });
  board.join();
  EXPECT_TRUE(HasOverlappedIoCompleted(&ov));
  Event idle;
  EXPECT_EQ(kWaitTimeout, idle.Wait(20, false));
  EXPECT_EQ(0u, SleepEx(0, false));
  {
    std::lock_guard lock(log.mutex);
    EXPECT_TRUE(log.threads.empty());
  }
  EXPECT_EQ(kWaitIoCompletion, idle.Wait(1000, true));
  std::lock_guard lock(log.mutex);
  ASSERT_EQ(1u, log.threads.size());
  EXPECT_EQ(CurrentThreadId(), log.threads[0]);
  EXPECT_EQ(0u, log.errors[0]);
  EXPECT_EQ(sizeof buf, log.bytes[0]);
  EXPECT_EQ(0x11, buf[31]);
  g_reads = nullptr;
  EXPECT_TRUE(CloseDevice(h));
}

TEST_F(DeviceTest, CancelLeavesNoLateCompletionAndOtherThreadsKeepTheirs) {
  ReadLog log;
  g_reads = &log;
  const DeviceHandle h = Open();
  ASSERT_NE(kInvalidHandleValue, h);

  // Another thread's read survives this thread's cancel.
  Event otherIssued, otherMayWait;
  uint8_t otherBuf[8];
  OVERLAPPED otherOv{};
  uint32_t otherThread = 0;
  std::thread other([&] {
    otherThread = CurrentThreadId();
    ASSERT_TRUE(ReadFileEx(h, otherBuf, sizeof otherBuf, &otherOv, OnRead));
    otherIssued.Set();
    (void)otherMayWait.Wait(5000);
    (void)SleepEx(5000, true);
  });
  ASSERT_EQ(kWaitObject0, otherIssued.Wait(5000));

  // One of ours completes before the cancel (its routine is queued but not run), one stays pending.
  uint8_t a[8], b[8];
  OVERLAPPED ovA{}, ovB{};
  ASSERT_TRUE(ReadFileEx(h, a, sizeof a, &ovA, OnRead));
  ASSERT_TRUE(ReadFileEx(h, b, sizeof b, &ovB, OnRead));
  ASSERT_TRUE(m_device->CompleteNext(0, 1));  // the other thread's
  ASSERT_TRUE(m_device->CompleteNext(0, 2));  // a
  ASSERT_EQ(1u, m_device->Held());
  EXPECT_TRUE(CancelIo(h));
  EXPECT_EQ(1, m_device->cancels);
  EXPECT_EQ(0u, m_device->Held());
  EXPECT_TRUE(HasOverlappedIoCompleted(&ovB));
  EXPECT_EQ(0u, SleepEx(0, true));

  otherMayWait.Set();
  other.join();
  {
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(1u, log.threads.size());
    EXPECT_EQ(otherThread, log.threads[0]);
  }

  // Reads issued after a cancel complete as usual.
  ASSERT_TRUE(ReadFileEx(h, a, sizeof a, &ovA, OnRead));
  ASSERT_TRUE(m_device->CompleteNext(0, 3));
  EXPECT_EQ(kWaitIoCompletion, SleepEx(1000, true));
  {
    std::lock_guard lock(log.mutex);
    EXPECT_EQ(2u, log.threads.size());
  }

  // Closing with a read pending ends it as aborted, and the routine still comes.
  ASSERT_TRUE(ReadFileEx(h, a, sizeof a, &ovA, OnRead));
  EXPECT_TRUE(CloseDevice(h));
  EXPECT_EQ(kWaitIoCompletion, SleepEx(1000, true));
  std::lock_guard lock(log.mutex);
  ASSERT_EQ(3u, log.errors.size());
  EXPECT_EQ(kErrorOperationAborted, log.errors[2]);
  g_reads = nullptr;
}

TEST_F(DeviceTest, CancelledControlSignalsAborted) {
  const DeviceHandle h = Open();
  ASSERT_NE(kInvalidHandleValue, h);
  Event event;
  OVERLAPPED ov{};
  ov.hEvent = &event;
  uint32_t returned = 0;
  EXPECT_FALSE(DeviceIoControl(h, kAnyAccessCode, nullptr, 0, nullptr, 0, &returned, &ov));
  EXPECT_TRUE(CancelIo(h));
  EXPECT_TRUE(event.IsSet());
  uint32_t bytes = 0;
  EXPECT_FALSE(GetOverlappedResult(h, &ov, &bytes, true));
  EXPECT_EQ(kErrorOperationAborted, GetLastError());
  EXPECT_TRUE(CloseDevice(h));
}

// Buffers are freed right after each cancel while a board thread keeps completing: AddressSanitizer catches a
// late write, the log a late routine.
TEST_F(DeviceTest, CancelThenFreeUnderLoad) {
  ReadLog log;
  g_reads = &log;
  const DeviceHandle h = Open();
  ASSERT_NE(kInvalidHandleValue, h);
  std::atomic<bool> stop{false};
  std::thread board([&] {
    std::mt19937 rng(7);
    while (!stop) {
      if (!m_device->CompleteNext(0, static_cast<uint8_t>(rng()))) std::this_thread::yield();
    }
  });
  for (int round = 0; round < 300; ++round) {
    struct Read {
      std::vector<uint8_t> buf = std::vector<uint8_t>(64);
      OVERLAPPED ov{};
    };
    auto reads = std::make_unique<Read[]>(4);
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(ReadFileEx(h, reads[i].buf.data(), 64, &reads[i].ov, OnRead));
    if (round % 2 == 0) {
      // Let some complete and run, so both paths are exercised.
      (void)SleepEx(0, true);
    }
    size_t ranBefore;
    {
      std::lock_guard lock(log.mutex);
      ranBefore = log.threads.size();
    }
    ASSERT_TRUE(CancelIo(h));
    reads.reset();
    EXPECT_EQ(0u, SleepEx(0, true));
    std::lock_guard lock(log.mutex);
    ASSERT_EQ(ranBefore, log.threads.size());
  }
  stop = true;
  board.join();
  EXPECT_TRUE(CloseDevice(h));
  g_reads = nullptr;
}

}  // namespace
}  // namespace qv::sys
