#pragma once
// Completion routines: the per-thread queue of routines (Windows' asynchronous procedure calls, APCs) that another
// thread posts and that run on the target thread only inside one of its alertable waits.
//
// Every thread that calls CurrentThreadId() or waits gets a queue under a small, never reused thread id. The
// queue dies with its thread: routines still queued then are dropped unrun, and later posts are refused.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv::sys {

/// The calling thread's id: a small number, unique for the life of the process, never 0.
uint32_t CurrentThreadId();

/// A fresh completion group, never 0 and never handed out before.
uint64_t NewCompletionGroup();

/// Queues `routine` to run on thread `threadId` during that thread's next alertable wait. Returns a ticket (never
/// 0), or 0 when the thread is unknown or has ended, or when `group` was cancelled on that thread.
///
/// Cancel and post are atomic with respect to each other: a post racing CancelCompletions(group) on the target
/// thread either lands first and is removed by it, or is refused. So a group, once cancelled on a thread, refuses
/// every later post to that thread; requests issued after a cancel take a new group (NewCompletionGroup()).
/// Group 0 means "no group": such completions are never cancelled.
/// Thread-safe; may be called from any thread, also from inside a completion routine.
[[nodiscard]] uint64_t PostCompletion(uint32_t threadId, std::function<void()> routine, uint64_t group = 0);

/// Removes every queued, not yet run completion of `group` posted to the calling thread and refuses later posts of
/// `group` to it; after it returns none of them will ever run. Returns how many were removed. Group 0 removes
/// nothing (and sets ERROR_INVALID_PARAMETER).
size_t CancelCompletions(uint64_t group);

/// How many completions are queued for the calling thread and not yet run.
size_t PendingCompletions();

/// True while thread `threadId` is blocked in one of this layer's waits (Waitable::Wait, WaitForAny, SleepEx,
/// Thread::Join), where only a signal, a posted completion (alertable waits) or the time-out wakes it. Lets a test
/// or a diagnostic know that a thread waits before it wakes it; the answer may be stale once it is returned.
bool IsThreadWaiting(uint32_t threadId);

namespace detail {

// The wake-up point of one thread, shared by the waits of Event.cpp, Thread.cpp and Mutex.cpp.
class ThreadPort;

using Deadline = std::chrono::steady_clock::time_point;

/// The deadline `ms` from now; kInfinite gives time_point::max().
Deadline DeadlineAfter(uint32_t ms);

/// The calling thread's port, created and registered on first use.
ThreadPort& CurrentPort();

/// Creates and registers a port for a thread about to be started, so that its id exists and completions can be
/// posted to it before it runs. The new thread installs it with AdoptPort() before anything else.
std::shared_ptr<ThreadPort> CreatePort();
void AdoptPort(std::shared_ptr<ThreadPort> port);
uint32_t PortId(const ThreadPort& port);

/// Ends a thread's port now: queued completions are dropped and later posts refused. Its id stays the thread's.
void RetirePort(ThreadPort& port);

/// Wakes the thread that parks on `port` (an object it waits on was signalled). Callable from any thread.
void WakePort(ThreadPort& port);

/// Blocks the calling thread, whose port is `port`, until WakePort(), or (when alertable) a queued completion, or
/// the deadline. A wake-up that arrived since the last Park counts at once. False when the deadline passed.
bool Park(ThreadPort& port, Deadline deadline, bool alertable);

/// Runs the calling thread's queued completions in post order, including any posted meanwhile. Returns how many
/// ran.
size_t RunCompletions(ThreadPort& port);

}  // namespace detail
}  // namespace qv::sys
