#include "driver/KaiProtocol.h"

#include <cstring>
#include <string_view>

#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"
#include "driver/KaiQueue.h"
#include "platform/kernel/Interrupt.h"
#include "platform/kernel/Timer.h"

namespace {

using qv::driver::LogEvent;
using qv::driver::LogVerbose;
using qv::driver::ReadRegister;
using qv::driver::WriteRegister;

// Polls the host status up to `polls` times for `bit`; true when it showed.
bool WaitStatus(PKAI_DEVICE_STATE state, ULONG bit, ULONG polls) {
  for (ULONG i = 0; i < polls; ++i) {
    if ((ReadRegister(state, qv::driver::kHstr) & bit) != 0) return true;
  }
  return false;
}

bool WaitReceive(PKAI_DEVICE_STATE state) {
  return WaitStatus(state, qv::driver::kHstrReceiveReady, qv::driver::kAckPolls);
}

void ArmTimer(PKTIMER timer, PKDPC dpc, LONGLONG ticks) {
  LARGE_INTEGER due;
  due.QuadPart = -ticks;
  (void)KeSetTimer(timer, due, dpc);
}

// Reads and drops what the board still holds of a refused acknowledge, at most `words` words.
void DrainReceive(PKAI_DEVICE_STATE state, ULONG words) {
  for (ULONG i = 0; i < words && (ReadRegister(state, qv::driver::kHstr) & qv::driver::kHstrReceiveReady) != 0; ++i) {
    (void)ReadRegister(state, qv::driver::kHdr);
  }
}

}  // namespace

namespace qv::driver {

bool IsLongCommand(UCHAR letter) {
  return letter != 0 && std::string_view("WVaFUuLRt").find(static_cast<char>(letter)) != std::string_view::npos;
}

}  // namespace qv::driver

NTSTATUS Kai_CmdSend(PKAI_DEVICE_STATE State, UCHAR Letter, const ULONG* Data, ULONG Bytes, PIRP /*Request*/) {
  State->SendRetryCount = qv::driver::kSendAttempts;
  return Kai_CmdSend_for_retry(State, Letter, Data, Bytes, qv::driver::kPhaseHeader);
}

NTSTATUS Kai_CmdSend_for_retry(PKAI_DEVICE_STATE State, UCHAR Letter, const ULONG* Data, ULONG Bytes, ULONG Phase) {
  using namespace qv::driver;
  PDEVICE_OBJECT device = State->DeviceObject;
  const ULONG* data = Data;
  ULONG bytes = Bytes;
  ULONG phase = Phase;
  auto transmitFree = [&] { return WaitStatus(State, kHstrTransmitEmpty, kSendPolls); };
  // The rest of the packet waits for the retry timer; nothing of it is lost or sent twice.
  auto stall = [&] {
    LogVerbose(State->Verbose, device, kEventCmdSend, "CmdSend momentary timeout, retry", sizeof phase, &phase);
    State->SendPhase = phase;
    State->SendData = data;
    State->SendBytes = bytes;
    State->SendStalled = TRUE;
    ArmTimer(&State->FifoWriteTimer, &State->FifoWriteTimerDpc, kFifoRetryDelay);
    return STATUS_PENDING;
  };

  State->SendStalled = FALSE;
  if (phase == kPhaseHeader) {
    State->CmdLetter = Letter;
    if (!transmitFree()) return stall();
    WriteRegister(State, kHdr, PacketHeader(Letter));
    phase = kPhaseLength;
  }
  if (phase == kPhaseLength) {
    if (!transmitFree()) return stall();
    WriteRegister(State, kHdr, bytes);
    phase = kPhaseData;
  }
  while (bytes >= sizeof(ULONG)) {
    if (!transmitFree()) return stall();
    WriteRegister(State, kHdr, *data);
    ++data;
    bytes -= sizeof(ULONG);
  }

  if (State->Verbose) {
    LogEvent(device, kEventCmdSend, "Command (dump is CMD)", sizeof Letter, &Letter);
    LogEvent(device, kEventCmdSend, "Packet Data (dump is DATApart)", Bytes, Data);
  }
  State->AckWaiting = TRUE;
  ArmTimer(&State->AckTimer, &State->AckTimerDpc, IsLongCommand(Letter) ? kLongAckTimeout : kAckTimeout);
  return STATUS_SUCCESS;
}

NTSTATUS Kai_AckRcv(PKAI_DEVICE_STATE State, PVOID Buffer, ULONG BufferBytes, ULONG* DataBytes) {
  using namespace qv::driver;
  PDEVICE_OBJECT device = State->DeviceObject;
  const UCHAR inFlight = State->CmdLetter;
  *DataBytes = 0;
  auto protocolError = [&](const char* text, ULONG code, ULONG dumpBytes, const void* dump) {
    LogEvent(device, code, text, dumpBytes, dump);
    ACKreadDoneWait(State);
    State->LastStatus = static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR);
    return STATUS_DEVICE_PROTOCOL_ERROR;
  };
  auto timedOut = [&](const char* text) { return protocolError(text, kEventTimeout, sizeof inFlight, &inFlight); };

  // Words before the sync word are no acknowledge's; skip them, but no more than one largest acknowledge.
  ULONG sync = 0;
  for (ULONG skipped = 0;;) {
    if (!WaitReceive(State)) return timedOut("AckRcv tmo on SYNC");
    sync = ReadRegister(State, kHdr);
    if ((sync & kSyncMask) == kSyncPattern) break;
    LogVerbose(State->Verbose, device, kEventWarning, "sync mismatch", sizeof sync, &sync);
    if (++skipped == kMaxSyncSkips) return protocolError("AckRcv SYNC not found", kEventHardware, 0, nullptr);
  }
  if (!WaitReceive(State)) return timedOut("AckRcv timeout");
  const ULONG length = ReadRegister(State, kHdr);
  // No acknowledge is shorter than its status word or has a part word. A longer one than the room is drained word by
  // word below, as far as its length word says and its words come.
  if (length < sizeof(ULONG) || length % sizeof(ULONG) != 0) {
    DrainReceive(State, kMaxAckLength / sizeof(ULONG));
    return protocolError("AckRcv invalid length", kEventHardware, sizeof length, &length);
  }
  if (!WaitReceive(State)) return timedOut("AckRcv timeout");
  const ULONG status = ReadRegister(State, kHdr);
  State->AckStatus = status;
  *DataBytes = length - sizeof(ULONG);
  const ULONG words = *DataBytes / sizeof(ULONG);

  if (*DataBytes > BufferBytes) {
    LogEvent(device, kEventInternal, "ACK receive buffer too small", sizeof *DataBytes, DataBytes);
    for (ULONG i = 0; i < words; ++i) {
      if (!WaitReceive(State)) return timedOut("AckRcv timeout");
      (void)ReadRegister(State, kHdr);
    }
    ACKreadDoneWait(State);
    State->LastStatus = static_cast<ULONG>(STATUS_BUFFER_OVERFLOW);
    return STATUS_BUFFER_OVERFLOW;
  }
  auto* out = static_cast<UCHAR*>(Buffer);
  for (ULONG i = 0; i < words; ++i) {
    if (!WaitReceive(State)) return timedOut("AckRcv timeout");
    const ULONG word = ReadRegister(State, kHdr);
    std::memcpy(out + i * sizeof word, &word, sizeof word);
  }

  const ULONG header[3] = {sync, length, status};
  if (status != 0) {
    LogEvent(device, kEventAckErrorCode, "AckHeader", sizeof header, header);
  } else {
    LogVerbose(State->Verbose, device, kEventAckRcv, "AckHeader", sizeof header, header);
  }
  if (*DataBytes != 0) LogVerbose(State->Verbose, device, kEventAckRcv, "AckDataPart", *DataBytes, Buffer);
  ACKreadDoneWait(State);

  if (LetterOf(sync) != inFlight) {
    LogEvent(device, kEventDifferCmd, "differ CMD in ACK", sizeof sync, &sync);
    State->LastStatus = static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR);
    return STATUS_DEVICE_PROTOCOL_ERROR;
  }
  if (status != 0) {
    State->LastStatus = status | kBoardStatusBit;
    return STATUS_UNSUCCESSFUL;
  }
  State->LastStatus = STATUS_SUCCESS;
  return STATUS_SUCCESS;
}

void Kai_AckReadVacant(PKAI_DEVICE_STATE State) {
  using namespace qv::driver;
  ULONG kept[kVacantKeptWords];
  for (ULONG& word : kept) word = kVacantFill;
  ULONG words = 0;
  for (ULONG i = 0; i < kVacantPolls; ++i) {
    if ((ReadRegister(State, kHstr) & kHstrReceiveReady) == 0) continue;
    const ULONG word = ReadRegister(State, kHdr);
    if (words < kVacantKeptWords) kept[words] = word;
    ++words;
  }
  ACKreadDoneWait(State);
  LogEvent(State->DeviceObject, kEventAckRcv, "AckVacant", sizeof kept, kept);
}

void ACKreadDoneWait(PKAI_DEVICE_STATE State) {
  if (State->InterruptConnected) {
    (void)KeSynchronizeExecution(State->InterruptObject, ACKreadDone, State);
  } else {
    (void)ACKreadDone(State);
  }
}

BOOLEAN ACKreadDone(PVOID Context) {
  auto* state = static_cast<PKAI_DEVICE_STATE>(Context);
  // A receive register that stays full is left to the next interrupt; the flag goes down regardless.
  for (ULONG i = 0; i < qv::driver::kAckDrainPolls; ++i) {
    if ((ReadRegister(state, qv::driver::kHstr) & qv::driver::kHstrReceiveReady) == 0) break;
  }
  state->AckReading.store(FALSE);
  return TRUE;
}

void Kai_AckTimerDpc(PKDPC /*Dpc*/, PVOID DeferredContext, PVOID /*SystemArgument1*/, PVOID /*SystemArgument2*/) {
  using namespace qv::driver;
  auto* device = static_cast<PDEVICE_OBJECT>(DeferredContext);
  PKAI_DEVICE_STATE state = StateOf(device);
  PIRP timedOut = nullptr;
  PIRP next = nullptr;
  {
    QueueLockGuard lock(state);
    // The acknowledge may have come first, and a later command may have set the timer again since it expired.
    if (!state->AckWaiting || !KeReadStateTimer(&state->AckTimer)) return;
    state->AckWaiting = FALSE;
    PIRP current = state->CurrentIrp;
    if (current == nullptr) {
      next = TakeNextLocked(state, FALSE);  // the command's request was cancelled: the slot is free again
    } else if (DisarmCancel(current)) {
      timedOut = current;
      LogEvent(device, kEventTimeout, "ACK timeout", sizeof state->CmdLetter, &state->CmdLetter);
    }
    // Otherwise the request is being cancelled: its cancel routine ends it and frees the slot.
  }
  if (timedOut != nullptr) ErrorDisposal(state, device, timedOut, STATUS_DEVICE_PROTOCOL_ERROR);
  if (next != nullptr) StartIoAtDispatch(device, next);
}

void Kai_FifoWriteTimerDpc(PKDPC /*Dpc*/, PVOID DeferredContext, PVOID /*SystemArgument1*/, PVOID /*SystemArgument2*/) {
  using namespace qv::driver;
  auto* device = static_cast<PDEVICE_OBJECT>(DeferredContext);
  PKAI_DEVICE_STATE state = StateOf(device);
  PIRP busy = nullptr;
  {
    QueueLockGuard lock(state);
    if (!state->SendStalled) {
      // The packet's request was cancelled after the timer had expired.
      LogVerbose(state->Verbose, device, kEventWarning, "deferred FIFO write retry timer");
      return;
    }
    state->SendStalled = FALSE;
    if (--state->SendRetryCount > 0) {
      (void)Kai_CmdSend_for_retry(state, state->CmdLetter, state->SendData, state->SendBytes, state->SendPhase);
      return;
    }
    if (DisarmCancel(state->CurrentIrp)) {
      busy = state->CurrentIrp;
      LogEvent(device, kEventTimeout, "Packet Send timeout", sizeof state->CmdLetter, &state->CmdLetter);
    }
  }
  if (busy != nullptr) ErrorDisposal(state, device, busy, STATUS_DEVICE_BUSY);
}
