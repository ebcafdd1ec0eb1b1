#pragma once
// The state of one board: the device extension of its device object, which every routine of the driver reaches
// the board through, and the board's host registers.
//
// The fields stand in the order the driver's routines take them up: identity and status, the request queues, the
// command being sent and acknowledged, the register window, the interrupt and its causes, bus-master DMA, the
// timers, and the send state of a stalled command. The system zeroes the record when it creates the device; a
// zeroed lock, list or flag here is a free lock, an uninitialised list and a clear flag.

#include <atomic>
#include <cstddef>

#include "driver/QvMpgIoctl.h"
#include "platform/kernel/Adapter.h"
#include "platform/kernel/Dpc.h"
#include "platform/kernel/HalBus.h"
#include "platform/kernel/Interrupt.h"
#include "platform/kernel/Io.h"
#include "platform/kernel/IoSpace.h"
#include "platform/kernel/ListEntry.h"
#include "platform/kernel/NtDefs.h"
#include "platform/kernel/SpinLock.h"
#include "platform/kernel/Timer.h"

namespace qv::driver {

/// Words of the command data area: the data of the packet being sent.
inline constexpr ULONG kCmdDataWords = 214;
/// Segments of one bus-master transfer: 0x66000 bytes span at most 103 pages.
inline constexpr ULONG kDmaSegments = 104;
/// Interrupt causes that can wait for the DPC at once.
inline constexpr ULONG kIntCauseEntries = 32;
/// Copies of the live transfer kept for posted reads.
inline constexpr ULONG kReleaseEntries = 2;

// The DSP56301 host interface in the BAR0 window, 32-bit registers.
inline constexpr ULONG kHctr = 0x10;  // host control
inline constexpr ULONG kHstr = 0x14;  // host status
inline constexpr ULONG kHcvr = 0x18;  // host command vector
inline constexpr ULONG kHdr = 0x1C;   // host data: transmit on write, receive on read

// Host status bits.
inline constexpr ULONG kHstrTransmitEmpty = 1u << 1;  // the transmit data register takes a word
inline constexpr ULONG kHstrReceiveReady = 1u << 2;   // a received word waits
inline constexpr ULONG kHstrHf3 = 1u << 3;            // host flag 3: an encoded block is in a posted read buffer
inline constexpr ULONG kHstrHf4 = 1u << 4;            // host flag 4: the DSP asks for a reset
inline constexpr ULONG kHstrHf5 = 1u << 5;            // host flag 5: the DSP has failed
inline constexpr ULONG kHstrInterrupt = 1u << 6;      // the board requests an interrupt
/// The host flags, as the interrupt service routine hands them back through HCTR.
inline constexpr ULONG kHstrHostFlags = kHstrHf3 | kHstrHf4 | kHstrHf5;
/// The bits that make an interrupt's cause.
inline constexpr ULONG kHstrCauseBits = kHstrReceiveReady | kHstrHostFlags;

// Host commands of the interrupt service routine (kHcvrNmiReset resets the DSP).
inline constexpr ULONG kHcvrInterruptTaken = 0x803F;  // quiets the board while its cause is queued
inline constexpr ULONG kHcvrInterruptDone = 0x4F;     // after the flags went back through HCTR

}  // namespace qv::driver

/// One bus-master transfer as the board was given it: the live one being set up or acknowledged, or the copy a
/// posted read keeps until its block has arrived.
struct KAI_DMA_TRANSFER {
  PVOID MapRegisterBase;
  PVOID SegmentVa[qv::driver::kDmaSegments];
  ULONG SegmentLength[qv::driver::kDmaSegments];
  ULONG SegmentCount;
  PIRP Irp;
  UCHAR WriteToDevice;  // 1 host to board, 0 board to host
  UCHAR Busy;
  LIST_ENTRY ListEntry;
};

/// One interrupt's cause, from the service routine to the DPC.
struct KAI_INT_CAUSE {
  ULONG Status;                // the host status word the service routine settled on
  std::atomic<UCHAR> InUse;    // set by the service routine only, cleared by the DPC only
  LIST_ENTRY ListEntry;
};

/// The device extension of a board's device object. Words that the service routine and code at lower levels both
/// touch without a common lock are atomic.
struct KAI_DEVICE_STATE {
  BOOLEAN Verbose;  // the driver's verbose switch when the device was created
  ULONG BusNumber;
  ULONG SlotNumber;  // PCI_SLOT_NUMBER::u.AsULONG
  ULONG DeviceNumber;
  ULONG SavedBar0;  // configuration offset 16 at start-up; KAICTRL_RESTORE_BAR0 writes it back
  PDEVICE_OBJECT DeviceObject;
  std::atomic<ULONG> DspError;    // set on HF5, cleared by KAICTRL_GET_ERROR
  std::atomic<ULONG> LastStatus;  // an NT status, or a board status | kBoardStatusBit
  // The status a hardware error ended the posted reads with, kept for the next KAICTRL_GET_ERROR (0: none): the
  // reads' owner asks for the driver's word from their completion, and the requests that start after the sweep
  // would otherwise have replaced the last status word by then.
  std::atomic<ULONG> SweptStatus;

  // Requests: the queue lock guards both queues, the current request, the posted reads (count and post queue),
  // the command in flight with its send state, and the DMA transfer records. All traffic through the host data
  // register happens under it, so that one command's words never mix with another's.
  KSPIN_LOCK QueueLock;
  LIST_ENTRY ReadQueue;
  LIST_ENTRY NonReadQueue;
  PIRP CurrentIrp;
  ULONG CmdData[qv::driver::kCmdDataWords];
  UCHAR CmdLetter;  // the letter of the command in flight
  ULONG AckStatus;
  // A written command awaits its acknowledge, and its acknowledge timer runs. The slot stays taken while it is
  // set, also after the command's request was cancelled, so that a late acknowledge or time-out cannot be taken
  // for the next command's.
  UCHAR AckWaiting;
  ULONG NumSendBufAdr;  // reads posted with the board, 0 to 2
  LIST_ENTRY PostQueue;
  KSPIN_LOCK PostQueueLock;

  // The register window.
  PHYSICAL_ADDRESS RegisterBusAddress;
  ULONG RegisterLength;
  UCHAR AddressSpace;  // as HalTranslateBusAddress gave it: 0 memory
  volatile ULONG* Registers;
  BOOLEAN Mapped;

  // The interrupt and its causes.
  KIRQL Irql;
  PKINTERRUPT InterruptObject;
  KSPIN_LOCK InterruptLock;
  BOOLEAN InterruptConnected;
  KAI_INT_CAUSE IntCausePool[qv::driver::kIntCauseEntries];
  LIST_ENTRY IntCauseList;
  KSPIN_LOCK IntCauseLock;
  std::atomic<UCHAR> AckReading;      // set by the service routine, cleared when the acknowledge has been read
  std::atomic<UCHAR> ClearTooLate;    // the board kept its request up
  std::atomic<UCHAR> CausePoolEmpty;  // a cause was lost
  std::atomic<UCHAR> StatusUnstable;  // the status did not settle at once
  std::atomic<UCHAR> StormReset;      // the storm guard reset the DSP
  std::atomic<ULONG> IsrCount;        // interrupts since the DPC last ran
  // The DPC the service routine queues; the device object's own in the system, kept here because this kernel's
  // device objects carry none.
  KDPC DpcForIsr;

  // Bus-master DMA.
  PADAPTER_OBJECT AdapterObject;
  ULONG NumberOfMapRegisters;
  PIRP AdapterWaitIrp;  // the device control waiting for its adapter channel
  KAI_DMA_TRANSFER LiveDma;
  KAI_DMA_TRANSFER ReleaseEntry[qv::driver::kReleaseEntries];
  LIST_ENTRY ReleaseList;
  KSPIN_LOCK ReleaseLock;

  // Timers.
  KTIMER DmaTimer;
  KDPC DmaTimerDpc;
  KTIMER AckTimer;
  KDPC AckTimerDpc;
  KTIMER FifoWriteTimer;
  KDPC FifoWriteTimerDpc;

  // A command whose packet stalled in the transmit FIFO.
  UCHAR SendStalled;  // the rest of the packet waits for the FIFO-write timer
  ULONG SendRetryCount;
  ULONG SendPhase;  // 0 header, 1 length, 2 data
  const ULONG* SendData;
  ULONG SendBytes;
};
using PKAI_DEVICE_STATE = KAI_DEVICE_STATE*;

namespace qv::driver {

inline PKAI_DEVICE_STATE StateOf(PDEVICE_OBJECT device) {
  return static_cast<PKAI_DEVICE_STATE>(device->DeviceExtension);
}

/// A host register of the board, by its offset in the window.
inline ULONG ReadRegister(const KAI_DEVICE_STATE* state, ULONG offset) {
  return READ_REGISTER_ULONG(state->Registers + offset / sizeof(ULONG));
}
inline void WriteRegister(const KAI_DEVICE_STATE* state, ULONG offset, ULONG value) {
  WRITE_REGISTER_ULONG(state->Registers + offset / sizeof(ULONG), value);
}

/// The queue lock of `state`, held for a scope at whatever level the caller runs (up to dispatch level).
class QueueLockGuard {
 public:
  explicit QueueLockGuard(PKAI_DEVICE_STATE state) : m_state(state) { KeAcquireSpinLock(&state->QueueLock, &m_irql); }
  ~QueueLockGuard() { KeReleaseSpinLock(&m_state->QueueLock, m_irql); }
  QueueLockGuard(const QueueLockGuard&) = delete;
  QueueLockGuard& operator=(const QueueLockGuard&) = delete;

 private:
  PKAI_DEVICE_STATE m_state;
  KIRQL m_irql = 0;
};

}  // namespace qv::driver
