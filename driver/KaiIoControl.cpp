#include "driver/KaiIoControl.h"

#include <cstring>

#include "driver/KaiDeviceSnapshot.h"
#include "driver/KaiLog.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"
#include "driver/KaiQueue.h"
#include "driver/KaiStartup.h"
#include "platform/kernel/Adapter.h"
#include "platform/kernel/HalBus.h"

namespace {

using namespace qv::driver;

/// Data words the reset control drains from the receive register before and after the reset.
constexpr ULONG kNmiDrainWords = 100;

void DrainForReset(PKAI_DEVICE_STATE state, const char* text) {
  for (ULONG i = 0; i < kNmiDrainWords && (ReadRegister(state, kHstr) & kHstrReceiveReady) != 0; ++i) {
    const ULONG word = ReadRegister(state, kHdr);
    LogVerbose(state->Verbose, state->DeviceObject, kEventWarning, text, sizeof word, &word);
  }
}

ULONG InputWord(PIRP irp) {
  ULONG word = 0;
  std::memcpy(&word, irp->AssociatedIrp.SystemBuffer, sizeof word);
  return word;
}

void Output(PIRP irp, const void* data, size_t bytes) { std::memcpy(irp->AssociatedIrp.SystemBuffer, data, bytes); }

// The immediate controls: registers and PCI configuration, at once, outside the queues.
NTSTATUS Immediate(PDEVICE_OBJECT device, PKAI_DEVICE_STATE state, PIRP irp, const IoctlRule& rule) {
  switch (rule.code) {
    case KAICTRL_GET_ERROR:
      // While the DSP has failed, its own error word is asked for with command 'E'.
      if (state->DspError.exchange(0) != 0) {
        state->SweptStatus.store(0);
        return STATUS_PENDING;
      }
      {
        ULONG word = state->SweptStatus.exchange(0);
        if (word == 0) word = state->LastStatus.load();
        Output(irp, &word, sizeof word);
      }
      break;
    case KAICTRL_ACTION_START:
      WriteRegister(state, kHcvr, kHcvrStart);
      break;
    case KAICTRL_ACTION_STOP:
      WriteRegister(state, kHcvr, kHcvrStop);
      break;
    case KAICTRL_DL_WAKEUP:
      WriteRegister(state, kHcvr, kHcvrWakeUp);
      break;
    case KAICTRL_ABORT:
      WriteRegister(state, kHcvr, kHcvrAbort);
      LogEvent(device, kEventWarning, "Encode abort!");
      break;
    case KAICTRL_NMI_RESET:
      DrainForReset(state, "dust data (before NMI reset)");
      ResetDspEndingReads(state);
      DrainForReset(state, "dust data (after NMI reset)");
      StartWaitingRequest(device);
      break;
    case KAICTRL_SET_LATENCY:
      (void)SetLatencyTimer(state->BusNumber, state->SlotNumber, static_cast<UCHAR>(InputWord(irp)));
      break;
    case KAICTRL_GET_VERSION:
      Output(irp, VersionString, sizeof VersionString);
      break;
    case KAICTRL_GET_HCVR: {
      const ULONG registers[3] = {ReadRegister(state, kHctr), ReadRegister(state, kHstr), ReadRegister(state, kHcvr)};
      LogVerbose(state->Verbose, device, kEventDispatch, "IoControl action - GetHCVR", sizeof registers, registers);
      Output(irp, &registers[2], sizeof registers[2]);
      break;
    }
    case KAICTRL_GET_DEVICE_EXT: {
      RegistryTest(state);
      KAI_DEVICE_SNAPSHOT snapshot;
      TakeDeviceSnapshot(state, &snapshot);
      Output(irp, &snapshot, sizeof snapshot);
      break;
    }
    case KAICTRL_RESTORE_BAR0: {
      // Repairs the board's base address after a failed download disturbed it.
      ULONG bar0 = state->SavedBar0;
      (void)HalSetBusDataByOffset(PCIConfiguration, state->BusNumber, state->SlotNumber, &bar0, kConfigBar0,
                                  sizeof bar0);
      break;
    }
    default:
      return STATUS_DRIVER_INTERNAL_ERROR;
  }
  irp->IoStatus.Information = rule.result == IoctlResult::kFixed ? rule.resultBytes : 0;
  return STATUS_SUCCESS;
}

}  // namespace

NTSTATUS KaiIoControl(PDEVICE_OBJECT DeviceObject, PKAI_DEVICE_STATE State, PIRP Irp, PIO_STACK_LOCATION Stack) {
  const auto& parameters = Stack->Parameters.DeviceIoControl;
  const ULONG code = parameters.IoControlCode;
  const ULONG function = FunctionOf(code);
  LogVerbose(State->Verbose, DeviceObject, kEventDispatch, "IoControl FuncCode is", sizeof function, &function);

  IoctlCheck check = CheckIoctl(code, parameters.InputBufferLength, parameters.OutputBufferLength);
  if (check.verdict == IoctlVerdict::kQueue && code == KAICTRL_SEND_COMMAND) {
    CommandRecordHeader record;
    std::memcpy(&record, Irp->AssociatedIrp.SystemBuffer, sizeof record);
    check = CheckCommandRecord(parameters.InputBufferLength, record.udwByteOfData);
  }
  switch (check.verdict) {
    case IoctlVerdict::kNotImplemented:
      (void)KaiLogMessage(DeviceObject, IRP_MJ_DEVICE_CONTROL, code, check.eventCode, check.event,
                          sizeof check.eventDump, &check.eventDump);
      return STATUS_NOT_IMPLEMENTED;
    case IoctlVerdict::kInvalid:
      if (check.event != nullptr) {
        LogVerbose(State->Verbose, DeviceObject, check.eventCode, check.event, sizeof check.eventDump,
                   &check.eventDump);
      }
      return STATUS_INVALID_PARAMETER;
    case IoctlVerdict::kCompleteEmpty:
      return STATUS_SUCCESS;
    case IoctlVerdict::kQueue:
      return STATUS_PENDING;
    case IoctlVerdict::kImmediate:
      break;
  }
  return Immediate(DeviceObject, State, Irp, *check.rule);
}

NTSTATUS KaiStartIo_IoControl(PDEVICE_OBJECT DeviceObject, PKAI_DEVICE_STATE State, PIRP Irp,
                              PIO_STACK_LOCATION Stack) {
  const auto& parameters = Stack->Parameters.DeviceIoControl;
  const IoctlRule* rule = FindIoctl(parameters.IoControlCode);
  if (rule == nullptr) return STATUS_DRIVER_INTERNAL_ERROR;
  if (rule->kind == IoctlKind::kDma) {
    State->AdapterWaitIrp = Irp;
    return IoAllocateAdapterChannel(State->AdapterObject, DeviceObject, State->NumberOfMapRegisters, Kai_DMAprepare,
                                    State);
  }
  auto letter = static_cast<UCHAR>(rule->letter);
  const auto* data = static_cast<const ULONG*>(Irp->AssociatedIrp.SystemBuffer);
  ULONG bytes = parameters.InputBufferLength;
  if (rule->code == KAICTRL_GET_ERROR) {
    bytes = 0;
  } else if (rule->code == KAICTRL_SEND_COMMAND) {
    // Checked at dispatch: the record holds its data length in whole words.
    CommandRecordHeader record;
    std::memcpy(&record, data, sizeof record);
    letter = static_cast<UCHAR>(record.udwLetter);
    bytes = record.udwByteOfData;
    data += sizeof record / sizeof(ULONG);
  }
  if (letter == 0) return STATUS_DRIVER_INTERNAL_ERROR;
  return SendCurrentCommand(State, Irp, letter, bytes != 0 ? data : nullptr, bytes);
}

NTSTATUS KaiAckIoControl(PKAI_DEVICE_STATE State, PIRP Irp, PIO_STACK_LOCATION Stack, ULONG_PTR* Information) {
  const auto& parameters = Stack->Parameters.DeviceIoControl;
  const IoctlRule* rule = FindIoctl(parameters.IoControlCode);
  *Information = 0;
  ULONG dataBytes = 0;
  if (rule != nullptr && rule->kind == IoctlKind::kDma) {
    // The board has moved the buffer by now; its acknowledge carries no data.
    const NTSTATUS status = Kai_AckRcv(State, nullptr, 0, &dataBytes);
    if (State->LiveDma.Busy && State->LiveDma.Irp == Irp) AdapterRelease(State, &State->LiveDma);
    if (NT_SUCCESS(status)) *Information = rule->result == IoctlResult::kOne ? 1 : parameters.OutputBufferLength;
    return status;
  }
  const NTSTATUS status = Kai_AckRcv(State, Irp->AssociatedIrp.SystemBuffer, parameters.OutputBufferLength, &dataBytes);
  if (!NT_SUCCESS(status)) return status;
  *Information = dataBytes;
  if (parameters.IoControlCode == KAICTRL_GET_ERROR && dataBytes >= sizeof(ULONG)) {
    ULONG word = 0;
    std::memcpy(&word, Irp->AssociatedIrp.SystemBuffer, sizeof word);
    word |= kBoardStatusBit;
    std::memcpy(Irp->AssociatedIrp.SystemBuffer, &word, sizeof word);
    State->LastStatus = word;
  }
  return status;
}
