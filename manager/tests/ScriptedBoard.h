#pragma once
// A board driver device for the tests of the board device layer and the firmware download: registered in the
// device namespace, it records every control and answers from a script.

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <span>
#include <thread>
#include <vector>

#include "driver/QvMpgIoctl.h"
#include "manager/RealBoardDevice.h"
#include "platform/sys/Device.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Timeouts.h"
#include "tests/support/LoggedTest.h"
#include "tests/support/Wait.h"

namespace qv::test {

/// One control as the device saw it.
struct Call {
  uint32_t code;
  std::vector<uint8_t> in;
  const void* out;
  uint32_t outSize;
  std::vector<uint8_t> outData;  // what the board reads from the output buffer (out-direct codes only)
};

/// A board driver device that records every control and answers from a script. Controls complete at once, or,
/// when `async` is set, from a board thread once the caller waits for the result; reads wait until the test
/// completes them.
class ScriptedBoard : public qv::sys::DeviceImpl {
 public:
  using Answer = std::function<uint32_t(std::span<std::byte> out)>;  // fills the output, returns the byte count

  std::map<uint32_t, Answer> answers;
  std::set<uint32_t> failing;  // codes that fail with ERROR_GEN_FAILURE
  std::function<bool(uint32_t code)> failIf;  // or those it picks
  bool async = false;

  ~ScriptedBoard() override { Drain(); }

  void IoControl(std::shared_ptr<qv::sys::DeviceRequest> request) override {
    {
      std::lock_guard lock(m_mutex);
      auto in = request->input();
      auto out = request->output();
      Call call{request->code(),
                std::vector<uint8_t>(reinterpret_cast<const uint8_t*>(in.data()),
                                     reinterpret_cast<const uint8_t*>(in.data()) + in.size()),
                out.data(), static_cast<uint32_t>(out.size()), {}};
      if (qv::driver::MethodOf(request->code()) == qv::driver::kMethodOutDirect) {
        call.outData.assign(reinterpret_cast<const uint8_t*>(out.data()),
                            reinterpret_cast<const uint8_t*>(out.data()) + out.size());
      }
      m_calls.push_back(std::move(call));
    }
    auto finish = [this, request] {
      if (failing.count(request->code()) || (failIf && failIf(request->code()))) {
        (void)request->Complete(qv::sys::kErrorGenFailure, 0);
        return;
      }
      auto it = answers.find(request->code());
      const uint32_t bytes = it == answers.end() ? 0 : it->second(request->output());
      (void)request->Complete(0, bytes);
    };
    if (!async) {
      finish();
      return;
    }
    // The control pends: the board answers when the issuing thread has gone to wait for the result.
    const pid_t caller = KernelThreadId();
    std::lock_guard lock(m_mutex);
    m_threads.emplace_back([finish, caller] {
      (void)WaitUntil([caller] { return IsThreadBlocked(caller); });
      finish();
    });
  }
  void Read(std::shared_ptr<qv::sys::DeviceRequest> request) override {
    std::lock_guard lock(m_mutex);
    m_reads.push_back(std::move(request));
  }
  void Cancel(qv::sys::DeviceRequest& request) override {
    std::lock_guard lock(m_mutex);
    std::erase_if(m_reads, [&](const auto& r) { return r.get() == &request; });
  }

  /// Completes the oldest read as the driver does when a block is ready: success, information value 1.
  bool CompleteRead() {
    std::lock_guard lock(m_mutex);
    if (m_reads.empty()) return false;
    auto request = std::move(m_reads.front());
    m_reads.erase(m_reads.begin());
    std::memset(request->output().data(), 0x21, 8);
    return request->Complete(0, 1);
  }
  size_t Reads() {
    std::lock_guard lock(m_mutex);
    return m_reads.size();
  }
  std::vector<Call> Calls() {
    Drain();
    std::lock_guard lock(m_mutex);
    return m_calls;
  }
  /// The codes of the controls so far, in order.
  std::vector<uint32_t> Codes() {
    std::vector<uint32_t> codes;
    for (const Call& call : Calls()) codes.push_back(call.code);
    return codes;
  }
  void ClearCalls() {
    Drain();
    std::lock_guard lock(m_mutex);
    m_calls.clear();
  }
  void Drain() {
    std::vector<std::thread> threads;
    {
      std::lock_guard lock(m_mutex);
      threads.swap(m_threads);
    }
    for (auto& t : threads) t.join();
  }

 private:
  std::mutex m_mutex;
  std::vector<Call> m_calls;
  std::vector<std::shared_ptr<qv::sys::DeviceRequest>> m_reads;
  std::vector<std::thread> m_threads;
};

/// Writes `value` into a control's output as the board's answer; the bytes written.
template <typename T>
uint32_t Put(std::span<std::byte> out, const T& value) {
  const size_t n = std::min(out.size(), sizeof value);
  std::memcpy(out.data(), &value, n);
  return static_cast<uint32_t>(n);
}

/// A case with a scripted board registered as "QvMpg0" and opened through the board device layer, in its own root
/// with its log caught, and the board's pauses (wake-up, reset, audio dummy) shortened to 1 ms.
class ScriptedBoardTest : public LoggedTest {
 protected:
  void SetUp() override {
    LoggedTest::SetUp();
    ASSERT_TRUE(qv::sys::RegisterDevice("QvMpg0", m_board));
    ASSERT_EQ(0, qv23EncOpen(&m_handle, 0));
  }
  void TearDown() override {
    if (m_handle) {
      EXPECT_EQ(0, qv23EncClose(m_handle));
    }
    qv::sys::UnregisterDevice("QvMpg0");
    LoggedTest::TearDown();
  }

  std::shared_ptr<ScriptedBoard> m_board = std::make_shared<ScriptedBoard>();
  Sqv23Handle* m_handle = nullptr;
  qv::sys::ScopedTimeouts m_timeouts{[] {
    qv::sys::Timeouts t;
    t.dspWakeupSettleMs = t.dspResetSettleMs = t.audioDummySettleMs = 1;
    return t;
  }()};
};

}  // namespace qv::test
