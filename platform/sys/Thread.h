#pragma once
// A worker thread with the life of a Windows thread: created (optionally suspended), resumed, waited on with a
// time-out, asked for its exit code.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/sys/Completion.h"
#include "platform/sys/Event.h"

namespace qv::sys {

/// The exit code a thread reports while it has not ended.
constexpr uint32_t kStillActive = 259;

/// A thread that runs `fn` and ends with its result as exit code. Its id is known, and completions can be posted
/// to it, from construction on, also while it is suspended. Its end is a Waitable (Ended()) that is signalled once
/// the body has returned and its completion queue is gone. Not copyable.
class Thread {
 public:
  /// Creates the thread; with `startSuspended` it does not run `fn` until Resume(). When the system cannot create
  /// a thread, IsValid() is false and the last error says why.
  Thread(std::function<uint32_t()> fn, bool startSuspended);
  /// Waits for the body to return. A thread never resumed is ended without running its body.
  ~Thread();

  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  bool IsValid() const { return m_valid; }

  /// Lets a suspended thread run its body; no effect otherwise.
  void Resume();

  uint32_t Id() const { return m_id; }

  /// Stores the exit code: kStillActive until the body has returned. False (ERROR_INVALID_PARAMETER) for a null
  /// `code`.
  [[nodiscard]] bool GetExitCode(uint32_t* code) const;

  /// Waits up to `ms` for the end: kWaitObject0 when the thread has ended, else kWaitTimeout.
  [[nodiscard]] uint32_t Join(uint32_t ms);

  /// The thread's end, to wait on together with other objects (WaitForAny).
  Waitable& Ended() { return m_ended; }

 private:
  void Run(std::shared_ptr<detail::ThreadPort> port);

  std::function<uint32_t()> m_fn;
  Event m_ended{true, false};
  uint32_t m_id = 0;
  bool m_valid = false;
  std::atomic<uint32_t> m_exitCode{kStillActive};

  std::mutex m_startMutex;
  std::condition_variable m_startCv;
  bool m_resumed = false;     // guarded by m_startMutex
  bool m_abandoned = false;   // destroyed before Resume(); guarded by m_startMutex

  std::thread m_thread;  // last: started after, and joined before, the members it uses
};

}  // namespace qv::sys
