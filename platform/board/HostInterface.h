#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "platform/board/Acknowledge.h"
#include "platform/board/BoardConfig.h"
#include "platform/board/DspHostRegisters.h"

namespace qv::board {

/// The DSP's PCI host interface, with the part of our firmware that drives it: the transmit FIFO the firmware
/// drains, the receive FIFO it fills with acknowledges, the host flags and the interrupt request, and the
/// handshake by which the host's interrupt service routine quiets the request and re-arms it. The transport
/// faults (a stalled transmit FIFO, held, dropped and malformed acknowledges, a storm of requests, a request that
/// will not drop) live here too.
///
/// The interrupt request (HSTR bit 6, which the interrupt line follows) is raised for each new cause: an
/// acknowledge queued, a block written (HF3), a reset wanted (HF4), a failure (HF5). The host answers with the
/// acknowledge command, which drops the request, then writes the host flags it saw into HCTR bits 3 to 5 and
/// sends the re-arm command: the firmware clears those flags, sets HF3 again for the next written block if there
/// is one, and raises the request again for every cause the host has not seen yet. So each written block gets an
/// interrupt of its own, and a cause that arrives while the host is in its service routine is not lost.
///
/// Not thread-safe: the board model calls it under its own lock.
class HostInterface {
 public:
  /// `faults` is the board's set of fault knobs, shared with the firmware; this interface uses up the transport
  /// ones. The receive FIFO has no depth the host could notice: the firmware refills it as the host reads.
  explicit HostInterface(FaultKnobs& faults) : m_faults(faults) {}
  HostInterface(const HostInterface&) = delete;
  HostInterface& operator=(const HostInterface&) = delete;

  // ---- Registers ----
  /// HSTR. A read counts towards the end of a transmit stall, and tells the firmware that the host has seen the
  /// causes the status shows while the request is raised.
  uint32_t ReadStatus();
  uint32_t ReadControl() const { return m_hctr; }
  void WriteControl(uint32_t value) { m_hctr = value; }
  /// HCVR as the host reads it back: HC is clear once the DSP has taken the command, which is at once.
  uint32_t ReadCommandVector() const { return m_hcvr & ~kHcvrHc; }
  /// Takes a write to HCVR. With HC set, the interrupt handshake is served here; the firmware's other commands
  /// (wake-up, start, stop, abort, NMI reset) are returned for it, the NMI reset after this interface has reset
  /// itself; any other vector does nothing.
  std::optional<uint32_t> WriteCommandVector(uint32_t value);
  /// A word the host writes to the data register: true when the transmit FIFO took it for the firmware; false
  /// while the FIFO is full (the word is lost, as on the hardware, and counted).
  bool TakeTransmitWord();
  /// A word the host reads from the data register: the oldest in the receive FIFO; when it is empty, the last
  /// word read again (counted).
  uint32_t ReadReceiveWord();

  // ---- What the firmware hands to the host ----
  /// Frames the acknowledge into the receive FIFO (or holds it, as the fault knobs say) and raises the request.
  void QueueAcknowledge(const Acknowledge& ack, std::chrono::steady_clock::time_point now);
  /// A block was written into a posted read: HF3, once per block.
  void BlockWritten();
  void RaiseResetRequest();               // HF4
  void RaiseFailure();                    // HF5
  void StartInterruptStorm(uint32_t interrupts);
  void StickInterruptRequest();
  /// An acknowledge no command asked for, queued at once whatever the knobs say.
  void QueueStrayAcknowledge(const Acknowledge& ack);

  // ---- Fault knobs ----
  /// Arms the transmit stall the knobs now describe (and ends one that runs).
  void ArmTransmitStall();
  /// Queues every held acknowledge; how many.
  size_t ReleaseHeldAcknowledges();
  /// Queues the held acknowledges due by `now`; how many.
  size_t ReleaseDueAcknowledges(std::chrono::steady_clock::time_point now);
  /// When the next held acknowledge is due, if one is held.
  std::optional<std::chrono::steady_clock::time_point> NextAcknowledgeDue() const;
  void ReleaseTransmitStall();

  /// The interrupt request as the interrupt line should follow it.
  bool InterruptRequested() const { return m_hint; }

  // ---- Observations for tests ----
  size_t HeldAcknowledges() const { return m_held.size(); }
  size_t ReceiveWordsWaiting() const { return m_receive.size(); }
  uint64_t TransmitOverruns() const { return m_transmitOverruns; }
  uint64_t ReceiveUnderruns() const { return m_receiveUnderruns; }

 private:
  struct HeldAck {
    std::vector<uint32_t> words;  // framed, faults applied
    std::chrono::steady_clock::time_point due;
  };

  void Reset();
  // The words of the acknowledge as the receive FIFO carries them, with the knobs' faults when `faulty`.
  std::vector<uint32_t> Words(const Acknowledge& ack, bool faulty);
  void Deliver(const std::vector<uint32_t>& words);
  void Raise();
  bool Stalled() const { return m_stallReadsLeft > 0; }

  FaultKnobs& m_faults;
  uint32_t m_hctr = 0;
  uint32_t m_hcvr = 0;
  uint32_t m_hostFlags = 0;           // HF3 to HF5 in their HSTR bits
  uint32_t m_blocksWaiting = 0;       // written blocks beyond the one HF3 shows now
  bool m_hint = false;
  bool m_inHandshake = false;         // between the acknowledge and the re-arm command
  bool m_ackUnseen = false;           // an acknowledge the host has not seen with the request raised
  uint32_t m_stormLeft = 0;
  bool m_stuck = false;

  // A transmit stall: words still taken before it begins (armed), then status reads it lasts.
  bool m_stallArmed = false;
  uint32_t m_wordsBeforeStall = 0;
  uint32_t m_stallReadsLeft = 0;

  std::deque<uint32_t> m_receive;
  uint32_t m_lastReceived = 0;
  std::deque<HeldAck> m_held;

  uint64_t m_transmitOverruns = 0;
  uint64_t m_receiveUnderruns = 0;
};

}  // namespace qv::board
