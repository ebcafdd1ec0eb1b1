#pragma once
// The requests of a board between dispatch and completion: the read queue and the other queue, the one current
// request, the reads posted with the board (at most two), the start routine, bus-master DMA through the adapter
// channel, and cancellation.
//
// One request at a time is current: its command is being sent or acknowledged. A read goes on after its
// acknowledge: it is posted, the board keeps its buffer and fills it later, and it ends when the board says that its
// block is ready. Reads go first while fewer than two are posted.
//
// Ownership follows the cancel routine. A request waiting in a queue, current with its command out, or posted has a
// cancel routine; whoever takes the routine away (IoSetCancelRoutine(irp, null) returning it) owns the request and
// ends it, and code that finds the routine gone leaves the request where it is for the cancel routine, which runs.
// The queue lock guards the queues, the current request, the posted reads and the command in flight; no request
// is completed and no start routine is called while it is held. A current request that is cancelled while its
// command awaits the acknowledge ends at once, but its slot stays taken (AckWaiting) until that acknowledge comes
// or times out, so that neither is taken for the next command's.

#include "driver/KaiDeviceState.h"
#include "platform/kernel/Adapter.h"
#include "platform/kernel/Dpc.h"
#include "platform/kernel/Io.h"
#include "platform/kernel/NtDefs.h"

namespace qv::driver {

/// Reads the board may hold at once.
inline constexpr ULONG kMaxPostedReads = 2;

/// Ends `irp` with `status` and `information`.
void CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information);

/// Sets `routine` as the request's cancel routine unless the request is being cancelled already: false then, and
/// the caller ends it (STATUS_CANCELLED). Takes the cancel spin lock: call it holding no lock but the queue lock.
[[nodiscard]] bool ArmCancel(PIRP irp, PDRIVER_CANCEL routine);
/// Takes the cancel routine away: true when the caller now owns the request, false when a cancel took it first
/// (its cancel routine ends the request; leave the request where it is).
[[nodiscard]] inline bool DisarmCancel(PIRP irp) { return IoSetCancelRoutine(irp, nullptr) != nullptr; }

/// The slot's next request, which becomes current (null when none may start). The current request ends or was
/// taken away by the caller; a posted read counts when `readWasPosted`. Queue lock held.
PIRP TakeNextLocked(PKAI_DEVICE_STATE state, BOOLEAN readWasPosted);
/// KaiStartIo for `irp` at dispatch level, from any level up to it. No lock held.
void StartIoAtDispatch(PDEVICE_OBJECT device, PIRP irp);

/// Sends the command of `irp`, the current request: arms Kai_Cancel_IRP, then Kai_CmdSend, under the queue lock.
/// STATUS_SUCCESS or STATUS_PENDING when the command went (or waits for the FIFO); STATUS_CANCELLED when the
/// request was being cancelled already (nothing was sent; the caller ends it).
[[nodiscard]] NTSTATUS SendCurrentCommand(PKAI_DEVICE_STATE state, PIRP irp, UCHAR letter, const ULONG* data,
                                          ULONG bytes);

/// After the read's acknowledge: keeps the live transfer in a release entry and posts the read with
/// Kai_Cancel_ReadDmaWait. STATUS_SUCCESS, or STATUS_DRIVER_INTERNAL_ERROR without a free release entry (the
/// transfer is released; the caller ends the read). *cancelled is set when the read turned out to be cancelled
/// meanwhile: the caller then cancels the posted reads (CancelPostedReads) once the lock is released. The caller
/// owns `irp` and counts it as posted (TakeNextLocked). Queue lock held.
[[nodiscard]] NTSTATUS PostRead(PKAI_DEVICE_STATE state, PIRP irp, bool* cancelled);

/// Ends every posted read that nobody else is cancelling with `status` and 0 bytes, `cancelled` (a posted read the
/// caller owns) with them, and releases every release entry; `eachText` (may be null) is logged verbose for each.
/// A `hostCommand` other than 0 (the abort 0x4D, the reset 0x8073) is written to HCVR first, under the same hold of
/// the queue lock, so that no read is posted between the command and the sweep. The posted-read count is what
/// remains posted. With `keepStatus`, a sweep that ends any read makes `status` the last status word and keeps it
/// for the next KAICTRL_GET_ERROR, before the reads complete. How many were ended. No lock held.
ULONG EndPostedReads(PKAI_DEVICE_STATE state, PIRP cancelled, NTSTATUS status, const char* eachText,
                     ULONG hostCommand, bool keepStatus = false);
/// After a sweep of the posted reads: when the slot is free, the first waiting request (reads first) starts, as it
/// would after the next block. No lock held.
void StartWaitingRequest(PDEVICE_OBJECT device);
/// What cancelling the posted read `irp` (owned by the caller; may be null) does: the DMA timer stops, the board
/// aborts its encode (HCVR 0x4D) and every posted read ends with STATUS_CANCELLED. No lock held.
void CancelPostedReads(PDEVICE_OBJECT device, PIRP irp);
/// What cancelling the queued or current request `irp` (owned by the caller) does; see Kai_Cancel_IRP.
void CancelRequest(PDEVICE_OBJECT device, PIRP irp);

/// Cancels every request of `file`: queued, current and posted (release entries included), as their cancel
/// routines would, so that the queues and the posted-read count agree when the file is gone. Passive level.
void CleanupRequests(PDEVICE_OBJECT device, PFILE_OBJECT file);
/// The file is closed: the posted-read count goes to 0 and the DMA timer stops. A command whose request was
/// cancelled keeps its acknowledge timer: the slot frees itself when the acknowledge comes or times out.
void CloseRequests(PKAI_DEVICE_STATE state);

}  // namespace qv::driver

/// Starts `Irp` now when the slot is free (and, for a read, fewer than two are posted), else queues it. The request
/// is marked pending. Passive level.
void KaiStartPacket(PDEVICE_OBJECT DeviceObject, PIRP Irp, BOOLEAN IsRead);
/// Appends `Irp` to the read or the other queue with Kai_Cancel_IRP; FALSE when it is being cancelled already
/// (not queued; the caller ends it). Queue lock held.
[[nodiscard]] BOOLEAN EnQueue(PKAI_DEVICE_STATE State, PIRP Irp, BOOLEAN IsRead);
/// The first request of the queue whose cancel routine could be taken away, unlinked; null when there is none.
/// Requests being cancelled stay for their cancel routines. Queue lock held.
PIRP DeQueue(PKAI_DEVICE_STATE State, BOOLEAN IsRead);
/// Unlinks `Irp` when it is in `Queue`; TRUE when it was.
BOOLEAN RemoveEntryQueue(PLIST_ENTRY Queue, PIRP Irp);
/// The current request ended (or a posted read was just posted, `ReadWasPosted`): the next one becomes current and
/// starts. Called by the owner of the current request while the slot still names it. No lock held.
void KaiStartNextPacket(PDEVICE_OBJECT DeviceObject, BOOLEAN ReadWasPosted);
/// A posted read has its block: one posted fewer, and a waiting read becomes current when the slot is free; that
/// read, to be started once the lock is released (null: none). Queue lock held.
PIRP KaiStartReadPacket(PKAI_DEVICE_STATE State);

/// The start routine, at dispatch level, for the current request: reads and writes get the adapter channel
/// (Kai_DMAprepare), device controls their command (KaiStartIo_IoControl). A request that cannot start ends here
/// with 0 bytes, its status as the last status word, and the next starts.
void KaiStartIo(PDEVICE_OBJECT DeviceObject, PIRP Irp);
/// The adapter-control routine for the request in AdapterWaitIrp (`Context` is the state): maps its buffer,
/// builds the DMA list into the command data and sends the command ('A' read, 'R' write, or the control's letter).
IO_ALLOCATION_ACTION Kai_DMAprepare(PDEVICE_OBJECT DeviceObject, PIRP Irp, PVOID MapRegisterBase, PVOID Context);
/// Ends the board's access to `Transfer`: flushes each segment and frees the map registers. Queue lock held.
void AdapterRelease(PKAI_DEVICE_STATE State, KAI_DMA_TRANSFER* Transfer);
/// The first free release entry, or null. Queue lock held.
KAI_DMA_TRANSFER* AllocDmaReleaseQueue(PKAI_DEVICE_STATE State);

/// Cancel routine of queued and current requests, entered with the cancel spin lock. A queued request is unlinked;
/// the current one gives up its stalled packet or, while its acknowledge is awaited, leaves the slot held; a DMA
/// transfer of its own is aborted (HCVR 0x4D) and released. The request ends with STATUS_CANCELLED.
void Kai_Cancel_IRP(PDEVICE_OBJECT DeviceObject, PIRP Irp);
/// Cancel routine of posted reads: cancelling one aborts the encode and ends all of them (CancelPostedReads).
void Kai_Cancel_ReadDmaWait(PDEVICE_OBJECT DeviceObject, PIRP Irp);

/// Ends every posted read with `Status` (a hardware error). The queues and the current request stay: the caller
/// starts a waiting request (StartWaitingRequest) once it may.
void ClearAllQueue(PKAI_DEVICE_STATE State, NTSTATUS Status);
/// Resets the DSP (HCVR 0x8073) and ends the reads the reset makes it forget with STATUS_ADAPTER_HARDWARE_ERROR, as
/// ClearAllQueue does, in one hold of the queue lock. No lock held.
void ResetDspEndingReads(PKAI_DEVICE_STATE State);
/// Ends `Irp`, the current request, whose cancel routine the caller took away, with `Status` and 0 bytes: the last
/// status word, the release of its DMA transfer, the next packet.
void ErrorDisposal(PKAI_DEVICE_STATE State, PDEVICE_OBJECT DeviceObject, PIRP Irp, NTSTATUS Status);

/// The posted reads waited too long: they end with STATUS_IO_DEVICE_ERROR. Nothing arms the DMA timer: a posted
/// read waits for its block without a time limit. Context: the device object.
void Kai_DmaTimerDpc(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
