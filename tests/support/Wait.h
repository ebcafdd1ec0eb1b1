#pragma once
// Waits of the tests, always with a bound. Wait on an event where the code under test offers one; poll an
// observable condition only where none exists. Never sleep in the hope that another thread got somewhere.

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>

namespace qv::test {

/// How long a test waits for something that normally takes milliseconds: long enough for a loaded machine under
/// the sanitizers, short enough that a hang fails the test well before CTest's own time-out.
inline constexpr std::chrono::milliseconds kWaitLimit{30'000};

/// Polls `done` (every millisecond) until it returns true or `limit` has passed; its last answer.
[[nodiscard]] bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = kWaitLimit);

/// Waits until the thread `threadId` (the platform's thread id) is blocked in one of the platform layer's waits
/// (qv::sys::IsThreadWaiting), the handshake before a test wakes it; false when `limit` passed first.
[[nodiscard]] bool AwaitThreadWaiting(uint32_t threadId, std::chrono::milliseconds limit = kWaitLimit);

/// The calling thread's id in the kernel (not the platform's thread id), for IsThreadBlocked.
pid_t KernelThreadId();

/// True while the thread `tid` of this process sleeps in the kernel: it waits on a lock, an event or a pipe. The
/// sign to poll for when a test must know that another thread has come to wait and the code offers no event
/// that says so.
bool IsThreadBlocked(pid_t tid);

/// True while every thread of the process `pid` (a child of the test) sleeps in the kernel: it is held up, by a
/// full pipe for instance, and gets nowhere until something changes outside it.
bool IsProcessBlocked(pid_t pid);

}  // namespace qv::test
