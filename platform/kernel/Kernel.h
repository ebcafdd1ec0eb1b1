#pragma once
// The kernel's process-wide services behind its NT routines: the clock, the DPC queue and the timers. One Kernel
// is installed at a time; KeInsertQueueDpc, KeSetTimer and the rest reach it through Kernel::Current().

#include <cstddef>
#include <thread>

#include "platform/kernel/DpcQueue.h"
#include "platform/kernel/ManualClock.h"
#include "platform/kernel/SteadyClock.h"
#include "platform/kernel/TimerQueue.h"

namespace qv::kernel {

class Kernel {
 public:
  /// The running kernel: the steady clock, a DPC runner thread and a timer thread.
  Kernel();
  /// The kernel of a unit test: time is `clock`'s, timers expire inside clock.Advance() and DPCs run only in
  /// RunDpcs(), both on the test's thread. `clock` outlives the kernel.
  explicit Kernel(ManualClock& clock);
  /// Stops and joins the threads; DPCs still queued and timers still set are dropped.
  ~Kernel();

  Kernel(const Kernel&) = delete;
  Kernel& operator=(const Kernel&) = delete;

  /// The installed kernel; a bug check when there is none.
  static Kernel& Current();
  /// The installed kernel, or null when there is none.
  static Kernel* Installed();

  const Clock& GetClock() const { return m_clock; }
  DpcQueue& Dpcs() { return m_dpcs; }
  TimerQueue& Timers() { return m_timers; }

  /// The test kernel's DPC runner: runs the queued DPCs on the calling thread; how many ran.
  size_t RunDpcs() { return m_dpcs.RunPending(); }

  /// KeFlushQueuedDpcs: the running kernel waits for its runner to go idle; the test kernel runs what is queued.
  void FlushDpcs() {
    if (m_manualClock) {
      (void)m_dpcs.RunPending();
    } else {
      m_dpcs.WaitUntilIdle();
    }
  }

 private:
  void Install();

  SteadyClock m_steadyClock;
  ManualClock* m_manualClock = nullptr;
  const Clock& m_clock;
  DpcQueue m_dpcs;
  TimerQueue m_timers{m_dpcs};
  // Last: started after, and joined before, the queues they run.
  std::jthread m_dpcThread;
  std::jthread m_timerThread;
};

}  // namespace qv::kernel
