#pragma once
// Deferred procedure calls: work that an interrupt service routine or a timer hands to dispatch level. A DPC is
// queued at most once at a time; the kernel's DPC runner takes it off the queue and calls its routine at dispatch
// level (qv::kernel::Kernel says on which thread).

#include "platform/kernel/ListEntry.h"
#include "platform/kernel/NtDefs.h"

struct KDPC;
using PKDPC = KDPC*;
using PKDEFERRED_ROUTINE = void (*)(PKDPC dpc, PVOID deferredContext, PVOID systemArgument1, PVOID systemArgument2);

/// Lives in the driver's memory; the kernel links it into its queue through DpcListEntry while Inserted is set.
/// The queue's fields are the kernel's, guarded by its DPC queue.
struct KDPC {
  PKDEFERRED_ROUTINE DeferredRoutine;
  PVOID DeferredContext;
  PVOID SystemArgument1;
  PVOID SystemArgument2;
  LIST_ENTRY DpcListEntry;
  BOOLEAN Inserted;
};

void KeInitializeDpc(PKDPC dpc, PKDEFERRED_ROUTINE deferredRoutine, PVOID deferredContext);

/// Queues `dpc` with the two arguments for its routine, at any level. TRUE when queued; FALSE when it was queued
/// already, and then the arguments of the first insertion stay.
BOOLEAN KeInsertQueueDpc(PKDPC dpc, PVOID systemArgument1, PVOID systemArgument2);

/// Takes `dpc` off the DPC queue before it runs. TRUE when it was queued. A routine already running goes on.
BOOLEAN KeRemoveQueueDpc(PKDPC dpc);

/// Returns when every DPC queued before the call has run and none runs any more, so a driver can free the memory
/// its DPCs live in. Passive level only. On a test kernel the queued DPCs run on the calling thread.
void KeFlushQueuedDpcs();
