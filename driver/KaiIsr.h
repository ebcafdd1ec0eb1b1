#pragma once
// The board's interrupt: the service routine samples the host status, quiets the board and queues the cause; the
// device's DPC takes the causes in the order they came.

#include "driver/KaiDeviceState.h"
#include "platform/kernel/Dpc.h"
#include "platform/kernel/Interrupt.h"

namespace qv::driver {

/// Further status reads the service routine makes for the status to settle.
inline constexpr ULONG kStableStatusReads = 5000;
/// Interrupts before the DPC runs beyond which the board is taken to storm and its DSP is reset.
inline constexpr ULONG kInterruptStormLimit = 100;
/// Status reads the service routine waits for the board to drop its request.
inline constexpr ULONG kRequestDropPolls = 500000;

}  // namespace qv::driver

/// The service routine, at the board's device level under the state's interrupt lock; `ServiceContext` is the
/// device object. FALSE when the interrupt is not the board's (the line is shared).
BOOLEAN Kai_ISR(PKINTERRUPT Interrupt, PVOID ServiceContext);

/// A free entry of the cause pool, marked in use; null when all are. The service routine's only.
KAI_INT_CAUSE* AllocIntCauseQueue(PKAI_DEVICE_STATE State);

/// The device's DPC for its interrupts; `DeferredContext` is the device object. Reports the service routine's
/// flags (the reset of a storm or of a request that stayed up also ends the posted reads with
/// STATUS_ADAPTER_HARDWARE_ERROR, as the reset for host flag 4 does), then takes the causes
/// oldest first, each's bits in the order 2 (acknowledge), 3 (block ready), 4 (reset request), 5 (DSP failure).
void Kai_DpcForIsr(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);

/// An acknowledge is waiting: with a command awaiting it, it is read and ends the command's request (a read is
/// posted instead) or, when that request was cancelled, frees the slot; with none, it is read as a stray one.
void DPC_ACKready(PKAI_DEVICE_STATE State, PDEVICE_OBJECT DeviceObject);
/// A block is ready: the oldest posted read ends with success and information 1, its transfer is released, and a
/// waiting read may start. Ignored without a posted read.
void DPC_StreamReady(PKAI_DEVICE_STATE State, PDEVICE_OBJECT DeviceObject);
