#include "driver/KaiDeviceSnapshot.h"

#include <cstring>

#include "platform/kernel/Interrupt.h"

namespace {

void CopyTransfer(const KAI_DMA_TRANSFER& from, KAI_DMA_SNAPSHOT* to) {
  std::memcpy(to->SegmentLength, from.SegmentLength, sizeof to->SegmentLength);
  to->SegmentCount = from.SegmentCount;
  to->WriteToDevice = from.WriteToDevice;
  to->Busy = from.Busy;
}

struct InterruptPart {
  PKAI_DEVICE_STATE state;
  KAI_DEVICE_SNAPSHOT* snapshot;
};

// The causes and flags the service routine writes, read under its lock.
BOOLEAN CopyInterruptPart(PVOID context) {
  auto* part = static_cast<InterruptPart*>(context);
  const PKAI_DEVICE_STATE state = part->state;
  KAI_DEVICE_SNAPSHOT* s = part->snapshot;
  for (ULONG i = 0; i < qv::driver::kIntCauseEntries; ++i) {
    s->IntCauseStatus[i] = state->IntCausePool[i].Status;
    s->IntCauseInUse[i] = state->IntCausePool[i].InUse.load();
  }
  s->AckReading = state->AckReading.load();
  s->ClearTooLate = state->ClearTooLate.load();
  s->CausePoolEmpty = state->CausePoolEmpty.load();
  s->StatusUnstable = state->StatusUnstable.load();
  s->StormReset = state->StormReset.load();
  s->IsrCount = state->IsrCount.load();
  return TRUE;
}

}  // namespace

void TakeDeviceSnapshot(PKAI_DEVICE_STATE State, KAI_DEVICE_SNAPSHOT* Snapshot) {
  std::memset(Snapshot, 0, sizeof *Snapshot);
  KAI_DEVICE_SNAPSHOT* s = Snapshot;
  s->Verbose = State->Verbose;
  s->BusNumber = State->BusNumber;
  s->SlotNumber = State->SlotNumber;
  s->DeviceNumber = State->DeviceNumber;
  s->SavedBar0 = State->SavedBar0;
  s->DspError = State->DspError.load();
  s->LastStatus = State->LastStatus.load();
  s->RegisterBusAddressLow = State->RegisterBusAddress.u.LowPart;
  s->RegisterBusAddressHigh = static_cast<ULONG>(State->RegisterBusAddress.u.HighPart);
  s->RegisterLength = State->RegisterLength;
  s->AddressSpace = State->AddressSpace;
  s->Mapped = State->Mapped;
  s->Irql = State->Irql;
  s->InterruptConnected = State->InterruptConnected;
  s->NumberOfMapRegisters = State->NumberOfMapRegisters;

  qv::driver::QueueLockGuard lock(State);
  std::memcpy(s->CmdData, State->CmdData, sizeof s->CmdData);
  s->CmdLetter = State->CmdLetter;
  s->AckStatus = State->AckStatus;
  s->AckWaiting = State->AckWaiting;
  s->NumSendBufAdr = State->NumSendBufAdr;
  CopyTransfer(State->LiveDma, &s->LiveDma);
  for (ULONG i = 0; i < qv::driver::kReleaseEntries; ++i) CopyTransfer(State->ReleaseEntry[i], &s->ReleaseEntry[i]);
  s->SendStalled = State->SendStalled;
  s->SendRetryCount = State->SendRetryCount;
  s->SendPhase = State->SendPhase;
  s->SendBytes = State->SendBytes;
  InterruptPart part{State, s};
  if (State->InterruptConnected) {
    (void)KeSynchronizeExecution(State->InterruptObject, CopyInterruptPart, &part);
  } else {
    (void)CopyInterruptPart(&part);
  }
}
