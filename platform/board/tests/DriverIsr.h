#pragma once
// The driver's interrupt service routine, as far as the board sees it, connected to a board's line: it samples
// the status until it is steady, keeps the acknowledge-reading flag, quiets the request, counts interrupts and
// resets the DSP after more than 100 without a DPC, waits up to 500,000 polls for the request to drop, writes the
// host flags it saw and re-arms, and resets the DSP when the request would not drop.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BoardHost.h"
#include "platform/kernel/Interrupt.h"
#include "platform/kernel/PciDeviceModel.h"

namespace qv::board::testing {

class DriverIsr {
 public:
  static constexpr KIRQL kIrql = DISPATCH_LEVEL + 5;

  explicit DriverIsr(kernel::PciDeviceModel& board) : m_board(board) {
    KeInitializeSpinLock(&m_lock);
    EXPECT_EQ(STATUS_SUCCESS, IoConnectInterrupt(&m_interrupt, Service, this, &m_lock, board.Line().Vector(), kIrql,
                                                 kIrql, LevelSensitive, FALSE, 1, FALSE));
  }
  ~DriverIsr() {
    if (m_interrupt) IoDisconnectInterrupt(m_interrupt);
  }
  DriverIsr(const DriverIsr&) = delete;
  DriverIsr& operator=(const DriverIsr&) = delete;

  // What the routine saw; read them on the thread that raised the line, or after it.
  const std::vector<uint32_t>& Causes() const { return m_causes; }
  int Calls() const { return m_calls; }
  int NmiResets() const { return m_nmiResets; }
  bool ClearTooLate() const { return m_clearTooLate; }
  bool AckReading() const { return m_ackReading; }

  /// What the DPC does when it has read an acknowledge: clears the flag in step with the routine.
  void AckReadDone() {
    KeSynchronizeExecution(
        m_interrupt,
        [](PVOID context) -> BOOLEAN {
          static_cast<DriverIsr*>(context)->m_ackReading = false;
          return TRUE;
        },
        this);
  }
  /// What the DPC does first: the routine's count starts again.
  void DpcRan() { m_counter = 0; }

 private:
  static BOOLEAN Service(PKINTERRUPT, PVOID context) { return static_cast<DriverIsr*>(context)->Run(); }

  BOOLEAN Run() {
    ++m_calls;
    uint32_t status = m_board.ReadRegister(kRegHstr);
    for (int more = 0; more < 5000; ++more) {
      const uint32_t again = m_board.ReadRegister(kRegHstr);
      const bool steady = ((again ^ status) & 0x3C) == 0;
      status = again;
      if (steady) break;
    }
    if (m_ackReading) {
      status &= ~kHstrHrrq;
    } else if (status & kHstrHrrq) {
      m_ackReading = true;
    }
    if (!(status & kHstrHint)) return FALSE;
    m_board.WriteRegister(kRegHcvr, kHostInterruptAcknowledge);
    if (++m_counter > 100) {
      m_counter = 0;
      ++m_nmiResets;
      m_board.WriteRegister(kRegHcvr, kHostNmiReset);
      return TRUE;
    }
    m_causes.push_back(status);
    bool dropped = false;
    for (int poll = 0; poll < kDropPolls && !dropped; ++poll) {
      dropped = (m_board.ReadRegister(kRegHstr) & kHstrHint) == 0;
    }
    m_board.WriteRegister(kRegHctr, status & kHstrHostFlags);
    m_board.WriteRegister(kRegHcvr, kHostInterruptRearm);
    if (!dropped) {
      m_clearTooLate = true;
      ++m_nmiResets;
      m_board.WriteRegister(kRegHcvr, kHostNmiReset);
    }
    return TRUE;
  }

  kernel::PciDeviceModel& m_board;
  KSPIN_LOCK m_lock{};
  PKINTERRUPT m_interrupt = nullptr;
  // Touched by the routine under the interrupt's spin lock.
  std::vector<uint32_t> m_causes;
  int m_calls = 0;
  int m_counter = 0;
  int m_nmiResets = 0;
  bool m_clearTooLate = false;
  bool m_ackReading = false;
};

}  // namespace qv::board::testing
