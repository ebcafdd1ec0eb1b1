#include "driver/KaiIsr.h"

#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"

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
    // A request that stays up would interrupt for ever: reset the DSP.
    state->ClearTooLate.store(TRUE);
    WriteRegister(state, kHcvr, kHcvrNmiReset);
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
  if (state->CausePoolEmpty.exchange(FALSE) != 0) LogEvent(device, kEventInternal, "Lack of IntCauseQueueEntry");
  if (state->ClearTooLate.exchange(FALSE) != 0) {
    LogVerbose(state->Verbose, device, kEventWarning, "clearINT is too late");
  }
  if (state->StatusUnstable.exchange(FALSE) != 0) LogEvent(device, kEventWarning, "read HSTR over twice");

  while (PLIST_ENTRY link = ExInterlockedRemoveHeadList(&state->IntCauseList, &state->IntCauseLock)) {
    KAI_INT_CAUSE* entry = CONTAINING_RECORD(link, KAI_INT_CAUSE, ListEntry);
    const ULONG cause = entry->Status;
    entry->InUse.store(FALSE);

    const UCHAR bits[3] = {static_cast<UCHAR>((cause & kHstrReceiveReady) != 0),
                           static_cast<UCHAR>((cause & kHstrHf3) != 0), static_cast<UCHAR>((cause & kHstrHf5) != 0)};
    LogVerbose(state->Verbose, device, kEventDpcForIsr, "DpcForIsr:IntCause", sizeof bits, bits);
    if ((cause & (kHstrReceiveReady | kHstrHf3 | kHstrHf5)) == 0) {
      LogEvent(device, kEventIntWithoutCause, "INT without Cause");
    }

    // ==== TO BE WRITTEN with the command protocol and the request queues: the causes in the order 2, 3, 4, 5 ===
    // bit 2 (acknowledge waiting): with a current request cancel the acknowledge timer and DPC_ACKready; without,
    //   "catch improperACK. Read Vacant" and Kai_AckReadVacant.
    // bit 3 (HF3, block ready): DPC_StreamReady.
    // bit 4 (HF4) is handled here:
    if ((cause & kHstrHf4) != 0) {
      WriteRegister(state, kHcvr, kHcvrNmiReset);
      LogVerbose(state->Verbose, device, kEventDspError, "HF4 on!");
    }
    // bit 5 (HF5, DSP error), after bit 4: set the DSP-error flag, "ErrorOccured", ClearAllQueue with
    //   STATUS_ADAPTER_HARDWARE_ERROR.
    // ==== END TO BE WRITTEN =====================================================================================
  }
}
