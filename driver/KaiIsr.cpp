#include "driver/KaiIsr.h"

#include <cstring>

#include "driver/KaiIoControl.h"
#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"
#include "driver/KaiQueue.h"
#include "platform/kernel/Timer.h"

namespace {

// The fields of the block header (the 192 bytes the board writes at the head of every read buffer) that the
// driver logs.
constexpr ULONG kBlockFlagsOffset = 4;
constexpr UCHAR kBlockLastAudio = 0x01;
constexpr UCHAR kBlockLastVideo = 0x20;
constexpr ULONG kBlockAudioSizeOffset = 64;
constexpr ULONG kBlockVideoSizeOffset = 128;

PIRP IrpOf(PLIST_ENTRY link) { return CONTAINING_RECORD(link, IRP, Tail.Overlay.ListEntry); }

// Logs what the block in the read buffer says of itself; a field beyond a short buffer reads as 0.
void ReportBlock(PDEVICE_OBJECT device, PIRP irp) {
  using namespace qv::driver;
  const auto* block = static_cast<const UCHAR*>(MmGetSystemAddressForMdl(irp->MdlAddress));
  const ULONG bytes = MmGetMdlByteCount(irp->MdlAddress);
  auto word = [&](ULONG offset) {
    ULONG value = 0;
    if (offset + sizeof value <= bytes) std::memcpy(&value, block + offset, sizeof value);
    return value;
  };
  const UCHAR flags = kBlockFlagsOffset < bytes ? block[kBlockFlagsOffset] : 0;
  if ((flags & kBlockLastAudio) != 0) LogEvent(device, kEventWarning, "Last Audio DMA!");
  if ((flags & kBlockLastVideo) != 0) LogEvent(device, kEventWarning, "Last Video DMA!");
  const ULONG sizes[2] = {word(kBlockAudioSizeOffset), word(kBlockVideoSizeOffset)};
  LogEvent(device, kEventDpcForIsr, "A,V size", sizeof sizes, sizes);
}

}  // namespace

BOOLEAN Kai_ISR(PKINTERRUPT /*Interrupt*/, PVOID ServiceContext) {
  using namespace qv::driver;
  PKAI_DEVICE_STATE state = StateOf(static_cast<PDEVICE_OBJECT>(ServiceContext));

  // The flags may be changing as they are read: take the status once two reads in a row agree in the cause bits.
  ULONG cause = ReadRegister(state, kHstr);
  bool unstable = false;
  for (ULONG i = 0; i < kStableStatusReads; ++i) {
    const ULONG next = ReadRegister(state, kHstr);
    const bool agree = ((next ^ cause) & kHstrCauseBits) == 0;
    cause = next;
    if (agree) break;
    unstable = true;
  }
  // Ownership first: another device's interrupt on the shared line must leave the state alone. Seeing receive
  // data here would otherwise mark an acknowledge as being read, and the board's own interrupt for it would then
  // lose its cause.
  if ((cause & kHstrInterrupt) == 0) return FALSE;
  if (unstable) state->StatusUnstable.store(TRUE);

  // Receive data while an acknowledge is being read are that acknowledge's words, not a new one.
  if (state->AckReading.load() != 0) {
    cause &= ~kHstrReceiveReady;
  } else if ((cause & kHstrReceiveReady) != 0) {
    state->AckReading.store(TRUE);
  }
  WriteRegister(state, kHcvr, kHcvrInterruptTaken);

  if (state->IsrCount.fetch_add(1) + 1 > kInterruptStormLimit) {
    state->IsrCount.store(0);
    WriteRegister(state, kHcvr, kHcvrNmiReset);
    // The reset loses the reads the board held: the DPC reports it and ends them.
    state->StormReset.store(TRUE);
    KeInsertQueueDpc(&state->DpcForIsr, nullptr, nullptr);
    return TRUE;
  }

  if (KAI_INT_CAUSE* entry = AllocIntCauseQueue(state)) {
    entry->Status = cause;
    ExInterlockedInsertTailList(&state->IntCauseList, &entry->ListEntry, &state->IntCauseLock);
    KeInsertQueueDpc(&state->DpcForIsr, nullptr, nullptr);
  } else {
    state->CausePoolEmpty.store(TRUE);
  }

  bool dropped = false;
  for (ULONG i = 0; i < kRequestDropPolls && !dropped; ++i) {
    dropped = (ReadRegister(state, kHstr) & kHstrInterrupt) == 0;
  }
  WriteRegister(state, kHctr, cause & kHstrHostFlags);
  WriteRegister(state, kHcvr, kHcvrInterruptDone);
  if (!dropped) {
    // A request that stays up would interrupt for ever: reset the DSP. The DPC ends the reads the reset loses.
    state->ClearTooLate.store(TRUE);
    WriteRegister(state, kHcvr, kHcvrNmiReset);
    KeInsertQueueDpc(&state->DpcForIsr, nullptr, nullptr);
  }
  return TRUE;
}

KAI_INT_CAUSE* AllocIntCauseQueue(PKAI_DEVICE_STATE State) {
  // Only the service routine marks entries, under the interrupt lock; the DPC only frees them.
  for (KAI_INT_CAUSE& entry : State->IntCausePool) {
    if (entry.InUse.load() == 0) {
      entry.InUse.store(TRUE);
      return &entry;
    }
  }
  return nullptr;
}

void Kai_DpcForIsr(PKDPC /*Dpc*/, PVOID DeferredContext, PVOID /*SystemArgument1*/, PVOID /*SystemArgument2*/) {
  using namespace qv::driver;
  auto* device = static_cast<PDEVICE_OBJECT>(DeferredContext);
  PKAI_DEVICE_STATE state = StateOf(device);

  state->IsrCount.store(0);
  // A reset makes the board forget the reads it held, and a failure ends them: without the sweep the posted-read
  // count would keep them, and a read waiting behind them would wait for good. It starts once the causes are taken
  // (their entries free again, so that its acknowledge's cause is not lost).
  bool swept = false;
  if (state->CausePoolEmpty.exchange(FALSE) != 0) LogEvent(device, kEventInternal, "Lack of IntCauseQueueEntry");
  if (state->ClearTooLate.exchange(FALSE) != 0) {
    LogVerbose(state->Verbose, device, kEventWarning, "clearINT is too late");
    ClearAllQueue(state, STATUS_ADAPTER_HARDWARE_ERROR);
    swept = true;
  }
  if (state->StatusUnstable.exchange(FALSE) != 0) LogEvent(device, kEventWarning, "read HSTR over twice");
  if (state->StormReset.exchange(FALSE) != 0) {
    LogEvent(device, kEventHardware, "too many INT. DSP reset");
    ClearAllQueue(state, STATUS_ADAPTER_HARDWARE_ERROR);
    swept = true;
  }

  while (PLIST_ENTRY link = ExInterlockedRemoveHeadList(&state->IntCauseList, &state->IntCauseLock)) {
    KAI_INT_CAUSE* entry = CONTAINING_RECORD(link, KAI_INT_CAUSE, ListEntry);
    const ULONG cause = entry->Status;
    entry->InUse.store(FALSE);

    const UCHAR bits[3] = {static_cast<UCHAR>((cause & kHstrReceiveReady) != 0),
                           static_cast<UCHAR>((cause & kHstrHf3) != 0), static_cast<UCHAR>((cause & kHstrHf5) != 0)};
    LogVerbose(state->Verbose, device, kEventDpcForIsr, "DpcForIsr:IntCause", sizeof bits, bits);
    if ((cause & (kHstrReceiveReady | kHstrHf3 | kHstrHf5)) == 0) {
      LogVerbose(state->Verbose, device, kEventIntWithoutCause, "INT without Cause");
    }

    // Each cause's bits in the order 2, 3, 4, 5.
    if ((cause & kHstrReceiveReady) != 0) DPC_ACKready(state, device);
    if ((cause & kHstrHf3) != 0) DPC_StreamReady(state, device);
    if ((cause & kHstrHf4) != 0) {
      ResetDspEndingReads(state);
      LogVerbose(state->Verbose, device, kEventDspError, "HF4 on!");
      swept = true;
    }
    if ((cause & kHstrHf5) != 0) {
      state->DspError.store(TRUE);
      LogEvent(device, kEventDspError, "ErrorOccured");
      ClearAllQueue(state, STATUS_ADAPTER_HARDWARE_ERROR);
      swept = true;
    }
  }
  if (swept) StartWaitingRequest(device);
}

void DPC_ACKready(PKAI_DEVICE_STATE State, PDEVICE_OBJECT DeviceObject) {
  using namespace qv::driver;
  PIRP irp = nullptr;
  PIRP next = nullptr;
  NTSTATUS status = STATUS_SUCCESS;
  ULONG_PTR information = 0;
  bool posted = false;
  bool cancelledWhilePosted = false;
  {
    QueueLockGuard lock(State);
    if (!State->AckWaiting) {
      LogVerbose(State->Verbose, DeviceObject, kEventWarning, "catch improperACK. Read Vacant");
      Kai_AckReadVacant(State);
      return;
    }
    (void)KeCancelTimer(&State->AckTimer);
    State->AckWaiting = FALSE;
    ULONG dataBytes = 0;
    PIRP current = State->CurrentIrp;
    if (current == nullptr) {
      // The command's request was cancelled while it was in flight: its acknowledge frees the slot.
      (void)Kai_AckRcv(State, nullptr, 0, &dataBytes);
      next = TakeNextLocked(State, FALSE);
    } else if (!DisarmCancel(current)) {
      // Being cancelled: the acknowledge is read, and the cancel routine ends the request and frees the slot.
      (void)Kai_AckRcv(State, nullptr, 0, &dataBytes);
    } else {
      irp = current;
      PIO_STACK_LOCATION stack = IoGetCurrentIrpStackLocation(irp);
      auto releaseLive = [&] {
        if (State->LiveDma.Busy && State->LiveDma.Irp == irp) AdapterRelease(State, &State->LiveDma);
      };
      switch (stack->MajorFunction) {
        case IRP_MJ_READ:
          status = Kai_AckRcv(State, nullptr, 0, &dataBytes);
          if (NT_SUCCESS(status)) {
            status = PostRead(State, irp, &cancelledWhilePosted);
            posted = NT_SUCCESS(status);
          } else {
            releaseLive();
          }
          break;
        case IRP_MJ_WRITE:
          status = Kai_AckRcv(State, nullptr, 0, &dataBytes);
          releaseLive();
          if (NT_SUCCESS(status)) information = stack->Parameters.Read.Length;
          break;
        case IRP_MJ_DEVICE_CONTROL:
          status = KaiAckIoControl(State, irp, stack, &information);
          break;
        default:
          (void)Kai_AckRcv(State, nullptr, 0, &dataBytes);
          LogEvent(DeviceObject, kEventInternal, "AckReady: Invalid MJ");
          status = STATUS_DRIVER_INTERNAL_ERROR;
          State->LastStatus = static_cast<ULONG>(status);
          break;
      }
      next = TakeNextLocked(State, posted ? TRUE : FALSE);
    }
  }
  if (next != nullptr) StartIoAtDispatch(DeviceObject, next);
  if (irp == nullptr) return;
  if (cancelledWhilePosted) {
    CancelPostedReads(DeviceObject, irp);
  } else if (!posted) {
    LogVerbose(State->Verbose, DeviceObject, kEventDpcForIsr, "IoComplete");
    CompleteIrp(irp, status, information);
  }
  // A posted read ends when its block is ready.
}

void DPC_StreamReady(PKAI_DEVICE_STATE State, PDEVICE_OBJECT DeviceObject) {
  using namespace qv::driver;
  (void)KeCancelTimer(&State->DmaTimer);
  PIRP irp = nullptr;
  PIRP next = nullptr;
  {
    QueueLockGuard lock(State);
    PLIST_ENTRY link = ExInterlockedRemoveHeadList(&State->PostQueue, &State->PostQueueLock);
    if (link == nullptr) {
      LogVerbose(State->Verbose, DeviceObject, kEventDpcForIsr, "Deferred StreamReady. Ignored");
      return;
    }
    irp = IrpOf(link);
    if (!DisarmCancel(irp)) {
      // Being cancelled: its cancel routine ends every posted read.
      ExInterlockedInsertHeadList(&State->PostQueue, link, &State->PostQueueLock);
      return;
    }
    if (State->Verbose) ReportBlock(DeviceObject, irp);
    if (PLIST_ENTRY entry = ExInterlockedRemoveHeadList(&State->ReleaseList, &State->ReleaseLock)) {
      AdapterRelease(State, CONTAINING_RECORD(entry, KAI_DMA_TRANSFER, ListEntry));
    } else {
      LogEvent(DeviceObject, kEventInternal, "no ReleaseQueue, but PostQ exists");
    }
    next = KaiStartReadPacket(State);
  }
  State->LastStatus = STATUS_SUCCESS;
  LogVerbose(State->Verbose, DeviceObject, kEventDpcForIsr, "StreamReady! FileRead done");
  if (next != nullptr) StartIoAtDispatch(DeviceObject, next);
  // The byte counts travel in the block header; the caller only tests the result for non-zero.
  CompleteIrp(irp, STATUS_SUCCESS, 1);
}
