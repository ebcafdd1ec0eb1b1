#pragma once
// One-shot kernel timers on the kernel's clock (qv::kernel::Clock): set with a due time, they queue their DPC when
// the clock reaches it.

#include "platform/kernel/Dpc.h"
#include "platform/kernel/NtDefs.h"

/// Lives in the driver's memory; DueTime, Dpc, Inserted and Signaled are the kernel's, guarded by its timer queue.
struct KTIMER {
  LONGLONG DueTime;   // on the kernel's clock, while Inserted
  PKDPC Dpc;
  BOOLEAN Inserted;   // set and waiting to expire
  BOOLEAN Signaled;   // expired since it was last set
};
using PKTIMER = KTIMER*;

void KeInitializeTimer(PKTIMER timer);

/// Sets `timer` to expire at `dueTime` and then queue `dpc` (may be null). A negative due time is relative, in
/// 100-ns units from now; zero or positive is an absolute time on the kernel's clock. A timer set again is first
/// cancelled. TRUE when the timer was still set. At or below dispatch level, as KeCancelTimer.
BOOLEAN KeSetTimer(PKTIMER timer, LARGE_INTEGER dueTime, PKDPC dpc);

/// Cancels `timer`; TRUE when it was still set (its DPC will not be queued), FALSE when it had expired or was
/// never set.
BOOLEAN KeCancelTimer(PKTIMER timer);

/// TRUE when the timer has expired since it was last set.
BOOLEAN KeReadStateTimer(PKTIMER timer);
