#pragma once
// A board for the driver's tests: the encoder board's PCI identity, a host status register whose reads the test
// scripts, a record of every register write, and the interrupt line. Used from the test's thread only.

#include <cstddef>
#include <deque>
#include <ostream>
#include <utility>
#include <vector>

#include "driver/KaiDeviceState.h"
#include "platform/kernel/InterruptLine.h"
#include "platform/kernel/PciConfigSpace.h"
#include "platform/kernel/PciDeviceModel.h"

namespace qv::driver::testing {

inline constexpr qv::kernel::PciIdentity kBoardIdentity{.vendorId = 0x1057,
                                                        .deviceId = 0x1801,
                                                        .subsystemVendorId = 0x7E51,
                                                        .subsystemId = 0x0B2C,
                                                        .revisionId = 1,
                                                        .classCode = 0x048000,
                                                        .bar0Size = 0x1000,
                                                        .interruptPin = 1};

struct RegisterWrite {
  ULONG offset;
  ULONG value;
  bool operator==(const RegisterWrite&) const = default;
};

inline void PrintTo(const RegisterWrite& write, std::ostream* os) {
  *os << std::hex << "{+0x" << write.offset << " := 0x" << write.value << "}" << std::dec;
}

/// The board requests an interrupt while its status shows kHstrInterrupt: the line goes down when a status read
/// shows the request dropped, and when the DSP is reset (kHcvrNmiReset), which drops it for good.
class ScriptedBoard final : public qv::kernel::PciDeviceModel {
 public:
  explicit ScriptedBoard(UCHAR interruptLine, const qv::kernel::PciIdentity& identity = kBoardIdentity)
      : m_config(identity), m_line(qv::kernel::PciInterruptVector(interruptLine)) {
    (void)m_config.Write(qv::kernel::PciConfigSpace::kInterruptLine, &interruptLine, 1);
  }

  qv::kernel::PciConfigSpace& ConfigSpace() override { return m_config; }
  qv::kernel::InterruptLine& Line() override { return m_line; }

  ULONG ReadRegister(ULONG offset) override {
    if (offset != kHstr) return 0;
    ++m_statusReads;
    ULONG status = m_rest;
    if (!m_script.empty()) {
      status = m_script.front();
      m_script.pop_front();
    }
    if ((status & kHstrInterrupt) == 0) m_line.Deassert();
    return status;
  }

  void WriteRegister(ULONG offset, ULONG value) override {
    m_writes.push_back({offset, value});
    if (offset == kHcvr && value == kHcvrNmiReset) {
      m_script.clear();
      m_rest &= ~kHstrInterrupt;
      m_line.Deassert();
    }
  }

  /// The next status reads give `reads` in turn, then `rest` for good.
  void ScriptStatus(std::vector<ULONG> reads, ULONG rest) {
    m_script.assign(reads.begin(), reads.end());
    m_rest = rest;
  }

  /// Scripts the status and raises the line: the connected service routines run before this returns.
  void Interrupt(std::vector<ULONG> reads, ULONG rest) {
    ScriptStatus(std::move(reads), rest);
    m_line.Assert();
  }

  /// The register writes since the last call.
  std::vector<RegisterWrite> TakeWrites() { return std::exchange(m_writes, {}); }
  /// Status reads so far.
  size_t StatusReads() const { return m_statusReads; }

 private:
  qv::kernel::PciConfigSpace m_config;
  qv::kernel::InterruptLine m_line;
  std::deque<ULONG> m_script;
  ULONG m_rest = 0;
  std::vector<RegisterWrite> m_writes;
  size_t m_statusReads = 0;
};

}  // namespace qv::driver::testing
