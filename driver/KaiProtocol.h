#pragma once
// The command and acknowledge protocol with the board's DSP, through the host data register.
//
// A command packet is a header word (0x74, 0x74, the letter, 0x74 from the low byte up), the byte length of its
// data and the data words. The DSP answers each with one acknowledge: a sync word of the same pattern carrying the
// letter it answers, the byte length of status and data, the status and the data words, announced by an
// interrupt. Sending never blocks: each word gets a short poll of the transmit flag, and a full FIFO hands the rest
// of the packet to a 5 ms retry timer, at most five attempts in all. Reading never drains without end: every wait
// is a bounded poll, a sync mismatch skips at most one largest acknowledge's words, and an acknowledge whose
// length no command can have is refused.
//
// Every routine here runs at dispatch level (or below, taking the lock itself) and, but for the timers' DPCs,
// with the state's queue lock held by the caller: the lock keeps one command's words apart from another's and
// orders the protocol against cancellation.

#include <cstdint>

#include "driver/KaiDeviceState.h"
#include "platform/kernel/Clock.h"
#include "platform/kernel/Dpc.h"
#include "platform/kernel/Io.h"
#include "platform/kernel/NtDefs.h"

namespace qv::driver {

/// Status polls before each word is written.
inline constexpr ULONG kSendPolls = 51;
/// Attempts to write one packet, the first included.
inline constexpr ULONG kSendAttempts = 5;
/// Status polls for each word of an acknowledge.
inline constexpr ULONG kAckPolls = 20001;
/// Status polls, at the end of an acknowledge, for the receive register to empty.
inline constexpr ULONG kAckDrainPolls = 500000;
/// Status polls of a stray acknowledge's read, and the words of it that are logged.
inline constexpr ULONG kVacantPolls = 10000;
inline constexpr ULONG kVacantKeptWords = 8;
inline constexpr ULONG kVacantFill = 0x12345678;

/// The timers, in the kernel's 100-ns units.
inline constexpr LONGLONG kFifoRetryDelay = 5 * qv::kernel::kTicksPerMillisecond;
inline constexpr LONGLONG kAckTimeout = 1000 * qv::kernel::kTicksPerMillisecond;
inline constexpr LONGLONG kLongAckTimeout = 7000 * qv::kernel::kTicksPerMillisecond;

/// Packet framing: the sync pattern and the bits of it every header and sync word carry.
inline constexpr ULONG kSyncPattern = 0x74007474;
inline constexpr ULONG kSyncMask = 0xFF00FFFF;

/// The largest acknowledge data a command of the board's is answered with: the parameter block (1024 bytes). With
/// the status word it bounds what is drained after a length word no acknowledge has.
inline constexpr ULONG kMaxAckDataBytes = 1024;
inline constexpr ULONG kMaxAckLength = kMaxAckDataBytes + sizeof(ULONG);
/// Words a sync mismatch may skip before the acknowledge is given up: one largest acknowledge.
inline constexpr ULONG kMaxSyncSkips = kMaxAckLength / sizeof(ULONG) + 2;

/// Send phases.
inline constexpr ULONG kPhaseHeader = 0;
inline constexpr ULONG kPhaseLength = 1;
inline constexpr ULONG kPhaseData = 2;

constexpr ULONG PacketHeader(UCHAR letter) { return kSyncPattern + (ULONG{letter} << 16); }
constexpr UCHAR LetterOf(ULONG sync) { return static_cast<UCHAR>(sync >> 16); }

/// True for the letters whose commands take long on the board ('W', 'V', 'a', 'F', 'U', 'u', 'L', 'R', 't'):
/// their acknowledge is waited for 7 s instead of 1 s.
bool IsLongCommand(UCHAR letter);

}  // namespace qv::driver

/// Sends the command `Letter` with `Bytes` bytes of `Data` (a multiple of 4) for `Request`, the current request,
/// from the first attempt on: the retry counter starts at 5. STATUS_SUCCESS when the packet is written (its
/// acknowledge timer runs and AckWaiting is set), STATUS_PENDING when it stalled (the FIFO-write timer takes it
/// on). `Data` must stay valid until the packet is written. Queue lock held.
[[nodiscard]] NTSTATUS Kai_CmdSend(PKAI_DEVICE_STATE State, UCHAR Letter, const ULONG* Data, ULONG Bytes, PIRP Request);

/// One attempt: writes the packet from `Phase` on (a header phase writes it all), each word after at most
/// kSendPolls polls of the transmit flag. On a stall keeps the phase, the first unsent word and the unsent bytes,
/// sets SendStalled and arms the 5 ms FIFO-write timer: STATUS_PENDING. When the packet is complete arms the
/// acknowledge timer and sets AckWaiting: STATUS_SUCCESS. Queue lock held.
[[nodiscard]] NTSTATUS Kai_CmdSend_for_retry(PKAI_DEVICE_STATE State, UCHAR Letter, const ULONG* Data, ULONG Bytes,
                                             ULONG Phase);

/// Reads the waiting acknowledge into `Buffer` (room for `BufferBytes` bytes; none for DMA commands and reads)
/// and tests it against the command in flight; *DataBytes is its data length. STATUS_SUCCESS; STATUS_UNSUCCESSFUL
/// for a non-zero board status (the last status word is then that status | kBoardStatusBit);
/// STATUS_BUFFER_OVERFLOW when the data exceed the room (they are read and dropped);
/// STATUS_DEVICE_PROTOCOL_ERROR for another letter, a word that does not come, no sync word or a length no
/// acknowledge has. Every failure is logged and leaves the last status word set. Ends the acknowledge read
/// (ACKreadDoneWait) in every case. Queue lock held.
[[nodiscard]] NTSTATUS Kai_AckRcv(PKAI_DEVICE_STATE State, PVOID Buffer, ULONG BufferBytes, ULONG* DataBytes);

/// Reads an acknowledge nobody waits for: every word that comes within kVacantPolls polls, the first eight of them
/// logged as "AckVacant", then ends the acknowledge read. Queue lock held.
void Kai_AckReadVacant(PKAI_DEVICE_STATE State);

/// Ends an acknowledge read in step with the service routine: ACKreadDone under the interrupt's lock.
void ACKreadDoneWait(PKAI_DEVICE_STATE State);
/// Waits (bounded) for the receive register to empty, then clears AckReading, so that the service routine takes
/// the next receive interrupt for a new acknowledge. `Context` is the state. Always TRUE.
BOOLEAN ACKreadDone(PVOID Context);

/// The acknowledge of the command in flight did not come in time: its request ends with
/// STATUS_DEVICE_PROTOCOL_ERROR ("ACK timeout"); a command whose request was cancelled frees the slot. Does
/// nothing when the acknowledge came first or a later command set the timer again. Context: the device object.
void Kai_AckTimerDpc(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
/// A stalled packet tries the transmit FIFO again; after the fifth stall its request ends with STATUS_DEVICE_BUSY
/// ("Packet Send timeout"). Context: the device object.
void Kai_FifoWriteTimerDpc(PKDPC Dpc, PVOID DeferredContext, PVOID SystemArgument1, PVOID SystemArgument2);
