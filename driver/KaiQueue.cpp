#include "driver/KaiQueue.h"

#include <cassert>
#include <cstring>

#include "driver/KaiIoControl.h"
#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"
#include "platform/kernel/Timer.h"

namespace {

using qv::driver::LogEvent;
using qv::driver::LogVerbose;
using qv::driver::StateOf;

PIRP IrpOf(PLIST_ENTRY link) { return CONTAINING_RECORD(link, IRP, Tail.Overlay.ListEntry); }

// Ends `irp`, the current request, at its start: the next request starts, then it completes.
void EndCurrent(PDEVICE_OBJECT device, PIRP irp, NTSTATUS status) {
  StateOf(device)->LastStatus = static_cast<ULONG>(status);
  KaiStartNextPacket(device, FALSE);
  qv::driver::CompleteIrp(irp, status, 0);
}

// ClearAllQueue's sweep, after `hostCommand` (0: none). The reads it ends failed with the hardware: their status is
// the driver's word for them (kept for the next KAICTRL_GET_ERROR).
void SweepPostedReads(PKAI_DEVICE_STATE state, NTSTATUS status, ULONG hostCommand) {
  const ULONG ended = qv::driver::EndPostedReads(state, nullptr, status, nullptr, hostCommand, true);
  LogVerbose(state->Verbose, state->DeviceObject, qv::driver::kEventCancelIo,
             ended != 0 ? "AllQueue-Cleared" : "ClearAllQueue: Nothing-Cleared");
}

}  // namespace

namespace qv::driver {

void CompleteIrp(PIRP irp, NTSTATUS status, ULONG_PTR information) {
  irp->IoStatus.Status = status;
  irp->IoStatus.Information = information;
  IoCompleteRequest(irp, IO_NO_INCREMENT);
}

bool ArmCancel(PIRP irp, PDRIVER_CANCEL routine) {
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  // A cancel that came while the request had no routine has set the flag and waits for the request to end.
  const bool cancelled = irp->Cancel != FALSE;
  if (!cancelled) (void)IoSetCancelRoutine(irp, routine);
  IoReleaseCancelSpinLock(irql);
  return !cancelled;
}

PIRP TakeNextLocked(PKAI_DEVICE_STATE state, BOOLEAN readWasPosted) {
  if (readWasPosted) {
    ++state->NumSendBufAdr;
    LogVerbose(state->Verbose, state->DeviceObject, kEventDpcForIsr, "Num_SendBufAdr++", sizeof state->NumSendBufAdr,
               &state->NumSendBufAdr);
  }
  state->CurrentIrp = nullptr;
  if (state->AckWaiting) return nullptr;
  PIRP next = state->NumSendBufAdr < kMaxPostedReads ? DeQueue(state, TRUE) : nullptr;
  if (next == nullptr) next = DeQueue(state, FALSE);
  state->CurrentIrp = next;
  return next;
}

void StartIoAtDispatch(PDEVICE_OBJECT device, PIRP irp) {
  KIRQL irql;
  KeRaiseIrql(DISPATCH_LEVEL, &irql);
  KaiStartIo(device, irp);
  KeLowerIrql(irql);
}

NTSTATUS SendCurrentCommand(PKAI_DEVICE_STATE state, PIRP irp, UCHAR letter, const ULONG* data, ULONG bytes) {
  // Armed before the first word: the acknowledge may come (and its DPC run) before this routine returns.
  QueueLockGuard lock(state);
  if (!ArmCancel(irp, Kai_Cancel_IRP)) return STATUS_CANCELLED;
  return Kai_CmdSend(state, letter, data, bytes, irp);
}

NTSTATUS PostRead(PKAI_DEVICE_STATE state, PIRP irp, bool* cancelled) {
  *cancelled = false;
  KAI_DMA_TRANSFER* entry = AllocDmaReleaseQueue(state);
  if (entry == nullptr) {
    LogEvent(state->DeviceObject, kEventInternal, "Lack of ReleaseQueue");
    AdapterRelease(state, &state->LiveDma);
    return STATUS_DRIVER_INTERNAL_ERROR;
  }
  // The board keeps the buffer's addresses: the mapping lives on in the entry until the block has arrived.
  *entry = state->LiveDma;
  state->LiveDma.Busy = FALSE;
  state->LiveDma.Irp = nullptr;
  ExInterlockedInsertTailList(&state->ReleaseList, &entry->ListEntry, &state->ReleaseLock);
  ExInterlockedInsertTailList(&state->PostQueue, &irp->Tail.Overlay.ListEntry, &state->PostQueueLock);
  *cancelled = !ArmCancel(irp, Kai_Cancel_ReadDmaWait);
  return STATUS_SUCCESS;
}

ULONG EndPostedReads(PKAI_DEVICE_STATE state, PIRP cancelled, NTSTATUS status, const char* eachText,
                     ULONG hostCommand, bool keepStatus) {
  LIST_ENTRY ended;
  InitializeListHead(&ended);
  {
    QueueLockGuard lock(state);
    // The host command and the sweep are one step: a read posted between them would be ended here while the board,
    // which took its command after the abort or reset, still holds it and would later write into its released buffer.
    if (hostCommand != 0) WriteRegister(state, kHcvr, hostCommand);
    LIST_ENTRY kept;
    InitializeListHead(&kept);
    ULONG stillPosted = 0;
    bool found = false;
    while (PLIST_ENTRY link = ExInterlockedRemoveHeadList(&state->PostQueue, &state->PostQueueLock)) {
      PIRP irp = IrpOf(link);
      if (irp == cancelled) {
        found = true;
        InsertTailList(&ended, link);
      } else if (DisarmCancel(irp)) {
        InsertTailList(&ended, link);
      } else {
        // Being cancelled by another thread: its own cancel routine ends it.
        InsertTailList(&kept, link);
        ++stillPosted;
      }
    }
    while (!IsListEmpty(&kept)) {
      ExInterlockedInsertTailList(&state->PostQueue, RemoveHeadList(&kept), &state->PostQueueLock);
    }
    if (cancelled != nullptr && !found) InsertTailList(&ended, &cancelled->Tail.Overlay.ListEntry);
    while (PLIST_ENTRY link = ExInterlockedRemoveHeadList(&state->ReleaseList, &state->ReleaseLock)) {
      AdapterRelease(state, CONTAINING_RECORD(link, KAI_DMA_TRANSFER, ListEntry));
    }
    state->NumSendBufAdr = stillPosted;
  }
  // Before the reads complete: their owner asks for the driver's word from their completion.
  if (keepStatus && !IsListEmpty(&ended)) {
    state->LastStatus = static_cast<ULONG>(status);
    state->SweptStatus = static_cast<ULONG>(status);
  }
  ULONG count = 0;
  while (!IsListEmpty(&ended)) {
    PIRP irp = IrpOf(RemoveHeadList(&ended));
    if (eachText != nullptr) LogVerbose(state->Verbose, state->DeviceObject, kEventCancelIo, eachText);
    CompleteIrp(irp, status, 0);
    ++count;
  }
  return count;
}

void StartWaitingRequest(PDEVICE_OBJECT device) {
  PKAI_DEVICE_STATE state = StateOf(device);
  PIRP next = nullptr;
  {
    QueueLockGuard lock(state);
    if (state->CurrentIrp == nullptr) next = TakeNextLocked(state, FALSE);
  }
  if (next != nullptr) StartIoAtDispatch(device, next);
}

void CancelPostedReads(PDEVICE_OBJECT device, PIRP irp) {
  PKAI_DEVICE_STATE state = StateOf(device);
  (void)KeCancelTimer(&state->DmaTimer);
  const ULONG ended = EndPostedReads(state, irp, STATUS_CANCELLED, "IRP complete by Cancel_ReadDmaWait", kHcvrAbort);
  LogVerbose(state->Verbose, device, kEventCancelIo,
             ended != 0 ? "Cancel_ReadDmaWait: AllQueue-Cleared" : "Cancel_ReadDmaWait: Nothing-Cleared");
}

void CancelRequest(PDEVICE_OBJECT device, PIRP irp) {
  PKAI_DEVICE_STATE state = StateOf(device);
  const char* text = nullptr;
  PIRP next = nullptr;
  {
    QueueLockGuard lock(state);
    if (irp == state->CurrentIrp) {
      if (state->LiveDma.Busy && state->LiveDma.Irp == irp) {
        // The board may be moving the buffer: stop it before the mapping goes.
        WriteRegister(state, kHcvr, kHcvrAbort);
        AdapterRelease(state, &state->LiveDma);
      }
      if (state->SendStalled) {
        // The rest of the packet is given up, as after the fifth stall.
        (void)KeCancelTimer(&state->FifoWriteTimer);
        state->SendStalled = FALSE;
      }
      if (state->AckWaiting) {
        state->CurrentIrp = nullptr;  // the slot stays taken until the acknowledge comes or times out
      } else {
        next = TakeNextLocked(state, FALSE);
      }
      text = "CmdSendIrp canceled";
    } else if (RemoveEntryQueue(&state->NonReadQueue, irp)) {
      text = "nonRead Queue canceled";
    } else if (RemoveEntryQueue(&state->ReadQueue, irp)) {
      text = "Read Queue canceled";
    } else {
      text = "Nothing is Canceled. Why???";
    }
  }
  LogVerbose(state->Verbose, device, kEventCancelIo, text);
  CompleteIrp(irp, STATUS_CANCELLED, 0);
  if (next != nullptr) StartIoAtDispatch(device, next);
}

void CleanupRequests(PDEVICE_OBJECT device, PFILE_OBJECT file) {
  PKAI_DEVICE_STATE state = StateOf(device);
  auto ofFile = [file](PIRP irp) { return IoGetCurrentIrpStackLocation(irp)->FileObject == file; };
  LIST_ENTRY ended;
  InitializeListHead(&ended);
  PIRP current = nullptr;
  bool posted = false;
  {
    QueueLockGuard lock(state);
    for (PLIST_ENTRY head : {&state->NonReadQueue, &state->ReadQueue}) {
      for (PLIST_ENTRY link = head->Flink; link != head;) {
        PLIST_ENTRY next = link->Flink;
        if (ofFile(IrpOf(link)) && DisarmCancel(IrpOf(link))) {
          RemoveEntryList(link);
          InsertTailList(&ended, link);
        }
        link = next;
      }
    }
    if (state->CurrentIrp != nullptr && ofFile(state->CurrentIrp) && DisarmCancel(state->CurrentIrp)) {
      current = state->CurrentIrp;
    }
    for (PLIST_ENTRY link = state->PostQueue.Flink; link != &state->PostQueue; link = link->Flink) {
      posted = posted || ofFile(IrpOf(link));
    }
  }
  while (!IsListEmpty(&ended)) CompleteIrp(IrpOf(RemoveHeadList(&ended)), STATUS_CANCELLED, 0);
  if (current != nullptr) CancelRequest(device, current);
  // The device has one open file at a time: its posted reads are all there are.
  if (posted) CancelPostedReads(device, nullptr);
}

void CloseRequests(PKAI_DEVICE_STATE state) {
  {
    QueueLockGuard lock(state);
    state->NumSendBufAdr = 0;
  }
  (void)KeCancelTimer(&state->DmaTimer);
}

}  // namespace qv::driver

using namespace qv::driver;

void KaiStartPacket(PDEVICE_OBJECT DeviceObject, PIRP Irp, BOOLEAN IsRead) {
  PKAI_DEVICE_STATE state = StateOf(DeviceObject);
  bool start = false;
  {
    QueueLockGuard lock(state);
    start = state->CurrentIrp == nullptr && !state->AckWaiting && !(IsRead && state->NumSendBufAdr >= kMaxPostedReads);
    if (start) {
      state->CurrentIrp = Irp;
    } else if (EnQueue(state, Irp, IsRead)) {
      return;
    }
  }
  if (start) {
    StartIoAtDispatch(DeviceObject, Irp);
  } else {
    CompleteIrp(Irp, STATUS_CANCELLED, 0);  // cancelled before it could be queued
  }
}

BOOLEAN EnQueue(PKAI_DEVICE_STATE State, PIRP Irp, BOOLEAN IsRead) {
  if (!ArmCancel(Irp, Kai_Cancel_IRP)) return FALSE;
  InsertTailList(IsRead ? &State->ReadQueue : &State->NonReadQueue, &Irp->Tail.Overlay.ListEntry);
  return TRUE;
}

PIRP DeQueue(PKAI_DEVICE_STATE State, BOOLEAN IsRead) {
  PLIST_ENTRY head = IsRead ? &State->ReadQueue : &State->NonReadQueue;
  for (PLIST_ENTRY link = head->Flink; link != head; link = link->Flink) {
    PIRP irp = IrpOf(link);
    if (DisarmCancel(irp)) {
      RemoveEntryList(link);
      return irp;
    }
  }
  return nullptr;
}

BOOLEAN RemoveEntryQueue(PLIST_ENTRY Queue, PIRP Irp) {
  for (PLIST_ENTRY link = Queue->Flink; link != Queue; link = link->Flink) {
    if (IrpOf(link) == Irp) {
      RemoveEntryList(link);
      return TRUE;
    }
  }
  return FALSE;
}

void KaiStartNextPacket(PDEVICE_OBJECT DeviceObject, BOOLEAN ReadWasPosted) {
  PKAI_DEVICE_STATE state = StateOf(DeviceObject);
  PIRP next = nullptr;
  {
    QueueLockGuard lock(state);
    next = TakeNextLocked(state, ReadWasPosted);
  }
  if (next != nullptr) StartIoAtDispatch(DeviceObject, next);
}

PIRP KaiStartReadPacket(PKAI_DEVICE_STATE State) {
  if (State->NumSendBufAdr == 0) {
    LogEvent(State->DeviceObject, kEventInternal, "StreamReady: Num_SendBufAdr = 0");
    return nullptr;
  }
  --State->NumSendBufAdr;
  LogVerbose(State->Verbose, State->DeviceObject, kEventDpcForIsr, "Num_SendBufAdr--", sizeof State->NumSendBufAdr,
             &State->NumSendBufAdr);
  if (State->CurrentIrp != nullptr || State->AckWaiting || State->NumSendBufAdr >= kMaxPostedReads) return nullptr;
  State->CurrentIrp = DeQueue(State, TRUE);
  return State->CurrentIrp;
}

void KaiStartIo(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
  PKAI_DEVICE_STATE state = StateOf(DeviceObject);
  LogVerbose(state->Verbose, DeviceObject, kEventStartIo, "StartIo function execute");
  // The request has no cancel routine here; a cancel that came meanwhile left its flag and waits for the end.
  KIRQL irql;
  IoAcquireCancelSpinLock(&irql);
  const bool cancelled = Irp->Cancel != FALSE;
  IoReleaseCancelSpinLock(irql);
  if (cancelled) {
    EndCurrent(DeviceObject, Irp, STATUS_CANCELLED);
    return;
  }

  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
  NTSTATUS status = STATUS_DRIVER_INTERNAL_ERROR;
  switch (stack->MajorFunction) {
    case IRP_MJ_READ:
    case IRP_MJ_WRITE:
      state->AdapterWaitIrp = Irp;
      status = IoAllocateAdapterChannel(state->AdapterObject, DeviceObject, state->NumberOfMapRegisters, Kai_DMAprepare,
                                        state);
      if (NT_SUCCESS(status)) return;  // Kai_DMAprepare owns the request now
      break;
    case IRP_MJ_DEVICE_CONTROL:
      status = KaiStartIo_IoControl(DeviceObject, state, Irp, stack);
      if (status == STATUS_SUCCESS || status == STATUS_PENDING) return;
      break;
    default:
      LogEvent(DeviceObject, kEventInternal, "StartIo: Invalid MJ");
      break;
  }
  EndCurrent(DeviceObject, Irp, status);
}

IO_ALLOCATION_ACTION Kai_DMAprepare(PDEVICE_OBJECT /*DeviceObject*/, PIRP /*Irp*/, PVOID MapRegisterBase,
                                    PVOID Context) {
  auto* state = static_cast<PKAI_DEVICE_STATE>(Context);
  PDEVICE_OBJECT device = state->DeviceObject;
  PIRP irp = state->AdapterWaitIrp;
  state->AdapterWaitIrp = nullptr;
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);

  UCHAR letter = 0;
  BOOLEAN toDevice = TRUE;
  ULONG length = 0;
  ULONG head[3] = {};
  ULONG headWords = 1;
  switch (stack->MajorFunction) {
    case IRP_MJ_READ:
      letter = 'A';
      toDevice = FALSE;
      length = stack->Parameters.Read.Length;
      break;
    case IRP_MJ_WRITE:
      letter = 'R';
      length = stack->Parameters.Read.Length;  // a write's parameters lie where a read's do
      break;
    case IRP_MJ_DEVICE_CONTROL: {
      const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
      const IoctlRule* rule = FindIoctl(code);
      if (rule == nullptr || rule->kind != IoctlKind::kDma) break;
      letter = static_cast<UCHAR>(rule->letter);
      toDevice = rule->dma == IoctlDma::kToBoard;
      length = stack->Parameters.DeviceIoControl.OutputBufferLength;
      if (code == KAICTRL_MEMWRITE) {
        MemWriteHeader memory;
        std::memcpy(&memory, irp->AssociatedIrp.SystemBuffer, sizeof memory);
        head[1] = memory.udwMemoryType;
        head[2] = memory.udwStartAddress;
        headWords = 3;
      }
      break;
    }
    default:
      break;
  }
  if (letter == 0 || irp->MdlAddress == nullptr) {
    const UCHAR major = stack->MajorFunction;
    LogEvent(device, kEventInternal, "DMAprepare Strange MJ", sizeof major, &major);
    EndCurrent(device, irp, STATUS_DRIVER_INTERNAL_ERROR);
    return DeallocateObject;
  }
  head[0] = length;

  KIRQL irql;
  KeAcquireSpinLock(&state->QueueLock, &irql);
  KAI_DMA_TRANSFER& live = state->LiveDma;
  live.MapRegisterBase = MapRegisterBase;
  live.Busy = TRUE;
  live.Irp = irp;
  live.WriteToDevice = toDevice;
  live.SegmentCount = 0;
  ULONG words = 0;
  for (ULONG i = 0; i < headWords; ++i) state->CmdData[words++] = head[i];
  // One (length, bus address) pair a page piece; 0x66000 bytes span at most 103 pages.
  PMDL mdl = irp->MdlAddress;
  auto* va = static_cast<UCHAR*>(MmGetMdlVirtualAddress(mdl));
  for (ULONG remaining = length; remaining != 0;) {
    assert(live.SegmentCount < kDmaSegments && words + 2 <= kCmdDataWords);
    ULONG piece = remaining;
    const PHYSICAL_ADDRESS bus = IoMapTransfer(state->AdapterObject, mdl, MapRegisterBase, va, &piece, toDevice);
    live.SegmentVa[live.SegmentCount] = va;
    live.SegmentLength[live.SegmentCount] = piece;
    ++live.SegmentCount;
    state->CmdData[words++] = piece;
    state->CmdData[words++] = bus.u.LowPart;  // a 32-bit bus master's address
    va += piece;
    remaining -= piece;
  }

  if (!ArmCancel(irp, Kai_Cancel_IRP)) {
    AdapterRelease(state, &live);
    KeReleaseSpinLock(&state->QueueLock, irql);
    EndCurrent(device, irp, STATUS_CANCELLED);
    return DeallocateObjectKeepRegisters;  // released already
  }
  (void)Kai_CmdSend(state, letter, state->CmdData, words * sizeof(ULONG), irp);
  KeReleaseSpinLock(&state->QueueLock, irql);
  LogVerbose(state->Verbose, device, kEventAdapterControl, "CmdSend done");
  // The board moves the bytes after this routine: the registers stay mapped until AdapterRelease.
  return DeallocateObjectKeepRegisters;
}

void AdapterRelease(PKAI_DEVICE_STATE State, KAI_DMA_TRANSFER* Transfer) {
  PMDL mdl = Transfer->Irp->MdlAddress;
  for (ULONG i = 0; i < Transfer->SegmentCount; ++i) {
    (void)IoFlushAdapterBuffers(State->AdapterObject, mdl, Transfer->MapRegisterBase, Transfer->SegmentVa[i],
                                Transfer->SegmentLength[i], Transfer->WriteToDevice);
  }
  IoFreeMapRegisters(State->AdapterObject, Transfer->MapRegisterBase, State->NumberOfMapRegisters);
  Transfer->SegmentCount = 0;
  Transfer->Irp = nullptr;
  Transfer->MapRegisterBase = nullptr;
  Transfer->Busy = FALSE;
}

KAI_DMA_TRANSFER* AllocDmaReleaseQueue(PKAI_DEVICE_STATE State) {
  for (KAI_DMA_TRANSFER& entry : State->ReleaseEntry) {
    if (!entry.Busy) return &entry;
  }
  return nullptr;
}

void Kai_Cancel_IRP(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
  IoReleaseCancelSpinLock(Irp->CancelIrql);
  LogVerbose(StateOf(DeviceObject)->Verbose, DeviceObject, kEventCancelIo, "into CancelIo");
  CancelRequest(DeviceObject, Irp);
}

void Kai_Cancel_ReadDmaWait(PDEVICE_OBJECT DeviceObject, PIRP Irp) {
  IoReleaseCancelSpinLock(Irp->CancelIrql);
  LogVerbose(StateOf(DeviceObject)->Verbose, DeviceObject, kEventCancelIo, "into Cancel_ReadDmaWait");
  CancelPostedReads(DeviceObject, Irp);
}

void ClearAllQueue(PKAI_DEVICE_STATE State, NTSTATUS Status) { SweepPostedReads(State, Status, 0); }

void ResetDspEndingReads(PKAI_DEVICE_STATE State) {
  SweepPostedReads(State, STATUS_ADAPTER_HARDWARE_ERROR, kHcvrNmiReset);
}

void ErrorDisposal(PKAI_DEVICE_STATE State, PDEVICE_OBJECT DeviceObject, PIRP Irp, NTSTATUS Status) {
  PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(Irp);
  bool releases = false;
  switch (stack->MajorFunction) {
    case IRP_MJ_READ:
      LogVerbose(State->Verbose, DeviceObject, kEventWarning, "ErrorDispo MJ_READ");
      releases = true;
      break;
    case IRP_MJ_WRITE:
      LogVerbose(State->Verbose, DeviceObject, kEventWarning, "ErrorDispo MJ_WRITE");
      releases = true;
      break;
    case IRP_MJ_DEVICE_CONTROL: {
      const ULONG code = stack->Parameters.DeviceIoControl.IoControlCode;
      const ULONG function = FunctionOf(code);
      LogVerbose(State->Verbose, DeviceObject, kEventWarning, "ErrorDispo MJ_IOCTRL", sizeof function, &function);
      const IoctlRule* rule = FindIoctl(code);
      releases = rule != nullptr && rule->kind == IoctlKind::kDma;
      break;
    }
    case IRP_MJ_CLEANUP:
      LogVerbose(State->Verbose, DeviceObject, kEventWarning, "ErrorDispo MJ_CLEANUP");
      break;
    default:
      LogEvent(DeviceObject, kEventInternal, "ErrorDisposal: Invalid MJ");
      Status = STATUS_DRIVER_INTERNAL_ERROR;
      break;
  }
  if (releases) {
    QueueLockGuard lock(State);
    if (State->LiveDma.Busy && State->LiveDma.Irp == Irp) AdapterRelease(State, &State->LiveDma);
  }
  State->LastStatus = static_cast<ULONG>(Status);
  KaiStartNextPacket(DeviceObject, FALSE);
  CompleteIrp(Irp, Status, 0);
}

void Kai_DmaTimerDpc(PKDPC /*Dpc*/, PVOID DeferredContext, PVOID /*SystemArgument1*/, PVOID /*SystemArgument2*/) {
  auto* device = static_cast<PDEVICE_OBJECT>(DeferredContext);
  PKAI_DEVICE_STATE state = StateOf(device);
  if (EndPostedReads(state, nullptr, STATUS_IO_DEVICE_ERROR, nullptr, 0) != 0) {
    state->LastStatus = static_cast<ULONG>(STATUS_IO_DEVICE_ERROR);
    LogEvent(device, kEventTimeout, "DMA timeout");
  } else {
    LogVerbose(state->Verbose, device, kEventTimeout, "defered DMA timeout");
  }
  StartWaitingRequest(device);
}
