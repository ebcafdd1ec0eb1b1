#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

#include "platform/kernel/Dpc.h"

namespace qv::kernel {

/// The kernel's queue of DPCs, in the order they were queued. Any thread inserts; DPCs run either on the calling
/// thread (RunPending, for unit tests) or on a runner thread (RunUntilStopped).
class DpcQueue {
 public:
  DpcQueue();
  DpcQueue(const DpcQueue&) = delete;
  DpcQueue& operator=(const DpcQueue&) = delete;

  /// Queues `dpc` unless it is queued already; true when queued.
  bool Insert(KDPC& dpc, PVOID systemArgument1, PVOID systemArgument2);

  /// Runs queued DPCs at dispatch level on the calling thread (below dispatch level), also those they queue, until
  /// the queue is empty; how many ran.
  size_t RunPending();

  /// Takes `dpc` off the queue if it is queued; true when it was.
  bool Remove(KDPC& dpc);

  /// Waits until the queue is empty and no DPC runs on the runner thread (call it below dispatch level).
  void WaitUntilIdle();

  /// Runs DPCs as they are queued until Stop(), none while an interrupt is being serviced; the body of the runner
  /// thread.
  void RunUntilStopped();

  /// Ends RunUntilStopped; DPCs still queued are dropped.
  void Stop();

 private:
  // Takes the first DPC off the queue and runs it; the lock is held on entry and on return, not during the call.
  void RunOne(std::unique_lock<std::mutex>& lock);

  std::mutex m_mutex;
  std::condition_variable m_queued;
  std::condition_variable m_idle;
  LIST_ENTRY m_queue;       // guarded by m_mutex, with every queued KDPC's DpcListEntry and Inserted
  bool m_stopped = false;   // guarded by m_mutex
  bool m_running = false;   // guarded by m_mutex: a routine runs now
};

}  // namespace qv::kernel
