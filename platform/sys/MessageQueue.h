#pragma once
// Thread messages and timers, as Windows gives them to a thread without windows: every thread has a message queue
// beside its completion queue (a thread started with Thread has it from its creation, so a post right after the
// start is not lost); other threads post to it by its CurrentThreadId(); the thread takes its messages one at a
// time with GetMessageA and sets timers that come as WM_TIMER.
//
// Timers behave as Windows makes them: WM_TIMER comes only when no posted message waits and the timer is due, and
// only once however many periods passed while the thread was busy; the next one is due at the timer's next period.
//
// Time is the steady clock. A test replaces it with its own (SetMessageTime) and calls WakeMessageLoops whenever it
// moves that time on, so that no test waits for a period to pass.

#include <cstdint>
#include <functional>

namespace qv::sys {

inline constexpr uint32_t WM_QUIT = 0x0012;
inline constexpr uint32_t WM_TIMER = 0x0113;
inline constexpr uint32_t WM_USER = 0x0400;

struct Msg {
  uint32_t message = 0;
  uintptr_t wParam = 0;
  intptr_t lParam = 0;
  bool operator==(const Msg&) const = default;
};

/// Queues a message for thread `threadId`. False with ERROR_INVALID_THREAD_ID (1444) when the thread is unknown or
/// has ended. Any thread may call it.
[[nodiscard]] bool PostThreadMessageA(uint32_t threadId, uint32_t message, uintptr_t wParam, intptr_t lParam);

/// Takes the calling thread's next message, blocking until there is one: the oldest posted message first, then a
/// quit asked for by PostQuitMessage, then the due timer that was due first (wParam its id). False when the message
/// is WM_QUIT (then wParam holds the exit code), true for every other.
bool GetMessageA(Msg* msg);

/// Asks the calling thread's loop to end: GetMessageA gives WM_QUIT with `exitCode` once no posted message waits.
void PostQuitMessage(int exitCode);

/// Sets (or, for an existing id, restarts) a timer of the calling thread that comes every `ms` milliseconds
/// (at least 1) as WM_TIMER with wParam `id`.
void SetTimer(uintptr_t id, uint32_t ms);

/// Ends a timer of the calling thread: no WM_TIMER of it comes after. False (ERROR_INVALID_PARAMETER) when the
/// thread has no timer of that id.
bool KillTimer(uintptr_t id);

/// Replaces the time the timers of every thread run on by `now` (100-ns ticks from any start; it must not run
/// backwards); null restores the steady clock. With a time of its own, waiting threads see it move on only through
/// WakeMessageLoops. Set it while no thread runs a message loop.
void SetMessageTime(std::function<int64_t()> now);

/// Tells every thread waiting in GetMessageA that the time moved on, so each looks at its timers again.
void WakeMessageLoops();

}  // namespace qv::sys
