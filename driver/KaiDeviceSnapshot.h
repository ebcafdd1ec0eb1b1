#pragma once
// The device state as KAICTRL_GET_DEVICE_EXT hands it out: a record of its own, 5216 bytes, whose fields follow
// the device state record's in their order, one 32-bit word each. No kernel address leaves the driver: the places
// of pointers hold 0, and locks, lists, DPCs and timers have none. The words after the fields are 0.

#include <cstddef>

#include "driver/KaiDeviceState.h"

/// One DMA transfer record.
struct KAI_DMA_SNAPSHOT {
  ULONG MapRegisterBase;                      // 0
  ULONG SegmentVa[qv::driver::kDmaSegments];  // 0
  ULONG SegmentLength[qv::driver::kDmaSegments];
  ULONG SegmentCount;
  ULONG Irp;  // 0
  ULONG WriteToDevice;
  ULONG Busy;
};

struct KAI_DEVICE_SNAPSHOT_FIELDS {
  // Identity and status.
  ULONG Verbose;
  ULONG BusNumber;
  ULONG SlotNumber;
  ULONG DeviceNumber;
  ULONG SavedBar0;
  ULONG DeviceObject;  // 0
  ULONG DspError;
  ULONG LastStatus;
  // Requests and the command in flight.
  ULONG CurrentIrp;  // 0
  ULONG CmdData[qv::driver::kCmdDataWords];
  ULONG CmdLetter;
  ULONG AckStatus;
  ULONG AckWaiting;
  ULONG NumSendBufAdr;
  // The register window.
  ULONG RegisterBusAddressLow;
  ULONG RegisterBusAddressHigh;
  ULONG RegisterLength;
  ULONG AddressSpace;
  ULONG Registers;  // 0
  ULONG Mapped;
  // The interrupt and its causes.
  ULONG Irql;
  ULONG InterruptObject;  // 0
  ULONG InterruptConnected;
  ULONG IntCauseStatus[qv::driver::kIntCauseEntries];
  ULONG IntCauseInUse[qv::driver::kIntCauseEntries];
  ULONG AckReading;
  ULONG ClearTooLate;
  ULONG CausePoolEmpty;
  ULONG StatusUnstable;
  ULONG StormReset;
  ULONG IsrCount;
  // Bus-master DMA.
  ULONG AdapterObject;  // 0
  ULONG NumberOfMapRegisters;
  ULONG AdapterWaitIrp;  // 0
  KAI_DMA_SNAPSHOT LiveDma;
  KAI_DMA_SNAPSHOT ReleaseEntry[qv::driver::kReleaseEntries];
  // The send state of a stalled command.
  ULONG SendStalled;
  ULONG SendRetryCount;
  ULONG SendPhase;
  ULONG SendData;  // 0
  ULONG SendBytes;
};

struct KAI_DEVICE_SNAPSHOT : KAI_DEVICE_SNAPSHOT_FIELDS {
  ULONG Reserved[(qv::driver::kDeviceExtSize - sizeof(KAI_DEVICE_SNAPSHOT_FIELDS)) / sizeof(ULONG)];
};

static_assert(sizeof(KAI_DMA_SNAPSHOT) == 852);
static_assert(sizeof(KAI_DEVICE_SNAPSHOT) == qv::driver::kDeviceExtSize);
static_assert(offsetof(KAI_DEVICE_SNAPSHOT_FIELDS, CmdData) == 36);
static_assert(offsetof(KAI_DEVICE_SNAPSHOT_FIELDS, LiveDma) == 1236);
static_assert(offsetof(KAI_DEVICE_SNAPSHOT_FIELDS, SendStalled) == 3792);

/// Fills `Snapshot` from `State`, consistent under the queue lock and, for the interrupt's part, the interrupt's
/// lock. At or below dispatch level.
void TakeDeviceSnapshot(PKAI_DEVICE_STATE State, KAI_DEVICE_SNAPSHOT* Snapshot);
