#pragma once
// The driver's requests end to end: board 0 on the scripted board in slot 3, opened through the device calls as
// the manager opens it, with device controls and reads in flight and the board's side played word by word.

#include <gtest/gtest.h>

#include <condition_variable>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <thread>
#include <vector>

#include "DriverTest.h"
#include "driver/KaiDeviceState.h"
#include "driver/QvMpgIoctl.h"
#include "platform/kernel/IoManager.h"
#include "platform/sys/Device.h"
#include "platform/sys/Event.h"
#include "platform/sys/File.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Waitable.h"

namespace qv::driver::testing {

/// How a request ended, as its caller learns it.
struct Outcome {
  bool done = false;
  uint32_t error = 0;  // the Windows error number
  uint32_t bytes = 0;
  bool operator==(const Outcome&) const = default;
};

inline void PrintTo(const Outcome& outcome, std::ostream* os) {
  if (!outcome.done) {
    *os << "{pending}";
  } else {
    *os << "{error " << outcome.error << ", " << outcome.bytes << " bytes}";
  }
}

/// A device control in flight; its buffers and overlapped record live as long as the test.
struct PendingControl {
  std::vector<UCHAR> in;
  std::vector<UCHAR> out;
  qv::sys::Event event{true, false};
  qv::sys::OVERLAPPED ov{};

  Outcome Result() const {
    if (!qv::sys::HasOverlappedIoCompleted(&ov)) return {};
    const auto internal = std::atomic_ref<const uintptr_t>(ov.Internal).load();
    return {true, static_cast<uint32_t>(internal), static_cast<uint32_t>(ov.InternalHigh)};
  }
  /// The output as words.
  std::vector<ULONG> OutWords() const {
    std::vector<ULONG> words(out.size() / sizeof(ULONG));
    if (!words.empty()) std::memcpy(words.data(), out.data(), words.size() * sizeof(ULONG));
    return words;
  }
};

/// A read in flight; its completion routine runs in the test thread's alertable waits (RunCompletions).
struct PendingRead {
  struct Record {
    qv::sys::OVERLAPPED ov;  // first: the completion routine finds the read through it
    PendingRead* read;
  };
  Record record{{}, this};
  std::vector<UCHAR> buffer;
  Outcome outcome;

  static void Done(uint32_t error, uint32_t bytes, qv::sys::OVERLAPPED* ov) {
    reinterpret_cast<Record*>(ov)->read->outcome = {true, error, bytes};
  }
};
static_assert(std::is_standard_layout_v<PendingRead::Record>);

/// One (length, bus address) pair of a DMA list.
struct Segment {
  ULONG length;
  ULONG bus;
};

/// A thread of the test's own that issues device calls when told and waits for the next order: CancelIo cancels
/// the calling thread's requests only, so a request that is to be cancelled alone comes from here.
class OtherThread {
 public:
  OtherThread() : m_thread([this](std::stop_token stop) { Serve(stop); }) {}
  ~OtherThread() {
    m_thread.request_stop();
    m_changed.notify_all();
  }

  /// Runs `task` on the thread and returns when it has run.
  void Run(std::function<void()> task) {
    std::unique_lock lock(m_mutex);
    m_task = std::move(task);
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_task; });
  }

 private:
  void Serve(std::stop_token stop) {
    std::unique_lock lock(m_mutex);
    while (!stop.stop_requested()) {
      m_changed.wait(lock, [&] { return m_task || stop.stop_requested(); });
      if (!m_task) continue;
      m_task();
      m_task = nullptr;
      m_changed.notify_all();
    }
  }

  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::function<void()> m_task;  // guarded by m_mutex
  std::jthread m_thread;         // last: joined before the members it uses go
};

class DeviceTest : public DriverTest {
 protected:
  // Closing ends every request; the routines of the reads it ended run while their records live.
  ~DeviceTest() override {
    Close();
    RunCompletions();
  }

  /// The scripted board in slot 3, loaded and opened.
  void Start(bool verbose = false) { StartWith(m_board3, verbose); }
  /// `board` in slot 3, loaded and opened.
  void StartWith(qv::kernel::PciDeviceModel& board, bool verbose) {
    if (verbose) EnableDebugLog();
    Plug(m_bus0, 3, board);
    ASSERT_EQ(STATUS_SUCCESS, Load());
    ASSERT_EQ(STATUS_SUCCESS, qv::kernel::PublishDriver(&m_driver));
    m_state = State(0);
    Open();
    m_board3.TakeWrites();
    qv::kernel::ErrorLog::Instance().Clear();
  }

  void Open() {
    m_handle = qv::sys::OpenDevice("\\\\.\\QvMpg0", qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE, 0,
                                   qv::sys::OPEN_EXISTING, qv::sys::FILE_FLAG_OVERLAPPED);
    ASSERT_NE(qv::sys::kInvalidHandleValue, m_handle);
  }
  void Close() {
    if (m_handle == qv::sys::kInvalidHandleValue) return;
    EXPECT_TRUE(qv::sys::CloseDevice(m_handle));
    m_handle = qv::sys::kInvalidHandleValue;
  }

  /// Issues a device control with `in` as its input and an output of `outBytes` bytes.
  PendingControl* ControlBytes(ULONG code, std::vector<UCHAR> in, size_t outBytes) {
    return ControlBuffers(code, std::move(in), std::vector<UCHAR>(outBytes, 0xEE));
  }
  /// Issues a device control whose output buffer holds `out` (the data a DMA control gives the board).
  PendingControl* ControlBuffers(ULONG code, std::vector<UCHAR> in, std::vector<UCHAR> out) {
    auto& call = *m_controls.emplace_back(std::make_unique<PendingControl>());
    call.in = std::move(in);
    call.out = std::move(out);
    call.ov.hEvent = &call.event;
    (void)qv::sys::DeviceIoControl(m_handle, code, call.in.data(), static_cast<uint32_t>(call.in.size()),
                                   call.out.data(), static_cast<uint32_t>(call.out.size()), nullptr, &call.ov);
    return &call;
  }
  PendingControl* Control(ULONG code, const std::vector<ULONG>& in = {}, size_t outBytes = 0) {
    std::vector<UCHAR> bytes(in.size() * sizeof(ULONG));
    if (!in.empty()) std::memcpy(bytes.data(), in.data(), bytes.size());
    return ControlBytes(code, std::move(bytes), outBytes);
  }

  /// Starts a read of `bytes` bytes.
  PendingRead* Read(size_t bytes) {
    auto& read = *m_reads.emplace_back(std::make_unique<PendingRead>());
    read.buffer.assign(bytes, 0xEE);
    EXPECT_TRUE(qv::sys::ReadFileEx(m_handle, read.buffer.data(), static_cast<uint32_t>(bytes), &read.record.ov,
                                    PendingRead::Done));
    RunCompletions();
    return &read;
  }

  /// Runs the completion routines of the reads that have ended.
  static void RunCompletions() {
    while (qv::sys::SleepEx(0, true) == qv::sys::kWaitIoCompletion) {
    }
  }

  /// The board answers the command in flight, and the DPCs run.
  void Ack(UCHAR letter, ULONG status = 0, const std::vector<ULONG>& data = {}) {
    m_board3.Acknowledge(letter, status, data);
    RunDpcs();
  }
  /// The board raises the host flags `flags`, and the DPCs run.
  void Flags(ULONG flags) {
    m_board3.RaiseInterrupt(flags);
    RunDpcs();
  }
  void RunDpcs() {
    (void)m_kernel.RunDpcs();
    RunCompletions();
  }
  /// Moves the clock on by `ticks` (100 ns each); expired timers' DPCs run.
  void Advance(LONGLONG ticks) {
    m_clock.Advance(ticks);
    RunDpcs();
  }

  /// A read that the board holds: started, its 'A' command sent and acknowledged.
  PendingRead* PostedRead(size_t bytes) {
    PendingRead* read = Read(bytes);
    const std::vector<ULONG> sent = m_board3.TakeSent();
    EXPECT_FALSE(sent.empty());
    if (!sent.empty()) {
      EXPECT_EQ(0x74417474u, sent[0]) << "a read's command";
    }
    m_lastList = ListOf(sent, 1);
    Ack('A');
    return read;
  }

  /// The segments of the DMA list in the command `sent`, whose data start with `headWords` words.
  static std::vector<Segment> ListOf(const std::vector<ULONG>& sent, size_t headWords) {
    std::vector<Segment> segments;
    for (size_t i = 2 + headWords; i + 1 < sent.size(); i += 2) segments.push_back({sent[i], sent[i + 1]});
    return segments;
  }
  /// The board writes `bytes` through a DMA list, from its start; false when a piece lands nowhere.
  static bool WriteThrough(const std::vector<Segment>& list, const std::vector<UCHAR>& bytes) {
    size_t at = 0;
    for (const Segment& s : list) {
      if (at >= bytes.size()) break;
      const size_t n = std::min<size_t>(s.length, bytes.size() - at);
      if (!ScriptedBoard::WriteHost(s.bus, bytes.data() + at, n)) return false;
      at += n;
    }
    return at == bytes.size();
  }
  /// What the board reads through a DMA list; empty when a piece lands nowhere.
  static std::vector<UCHAR> ReadThrough(const std::vector<Segment>& list) {
    std::vector<UCHAR> bytes;
    for (const Segment& s : list) {
      std::vector<UCHAR> piece(s.length);
      if (!ScriptedBoard::ReadHost(s.bus, piece.data(), piece.size())) return {};
      bytes.insert(bytes.end(), piece.begin(), piece.end());
    }
    return bytes;
  }

  /// The posted reads in the driver's post queue.
  size_t PostQueueLength() {
    QueueLockGuard lock(m_state);
    size_t n = 0;
    for (PLIST_ENTRY link = m_state->PostQueue.Flink; link != &m_state->PostQueue; link = link->Flink) ++n;
    return n;
  }
  /// Release entries in use.
  size_t BusyReleaseEntries() {
    QueueLockGuard lock(m_state);
    size_t n = 0;
    for (const KAI_DMA_TRANSFER& entry : m_state->ReleaseEntry) n += entry.Busy != 0;
    return n;
  }

  qv::sys::DeviceHandle m_handle = qv::sys::kInvalidHandleValue;
  PKAI_DEVICE_STATE m_state = nullptr;
  std::vector<Segment> m_lastList;  // the DMA list of the last PostedRead
  std::vector<std::unique_ptr<PendingControl>> m_controls;
  std::vector<std::unique_ptr<PendingRead>> m_reads;
};

}  // namespace qv::driver::testing
