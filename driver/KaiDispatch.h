#pragma once
// The routines through which requests reach the board and end: the dispatch routine of every major function the
// driver serves, and the timer DPCs that end a request whose command stalls or goes unanswered.

#include "platform/kernel/Dpc.h"
#include "platform/kernel/Io.h"

/// Create, close, read, write, device control and cleanup of a board's device.
NTSTATUS KaiDispatch(PDEVICE_OBJECT DeviceObject, PIRP Irp);

// The timers' DPCs; their context is the device object.
/// The acknowledge of the command in flight did not come in time.
void Kai_AckTimerDpc(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
/// A stalled command packet tries the transmit FIFO again.
void Kai_FifoWriteTimerDpc(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
/// The posted reads waited too long for their blocks.
void Kai_DmaTimerDpc(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
