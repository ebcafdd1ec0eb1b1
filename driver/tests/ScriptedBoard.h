#pragma once
// A board for the driver's tests: the encoder board's PCI identity, a host status register whose reads the test
// scripts, the host data register's two FIFOs as plain word queues, a record of every register write, and the
// interrupt line. A register-level script, not a firmware: the test decides every word the driver reads. Used
// from the test's thread only.

#include <cstddef>
#include <deque>
#include <optional>
#include <ostream>
#include <utility>
#include <vector>

#include "driver/KaiDeviceState.h"
#include "platform/kernel/DmaSpace.h"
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
///
/// A status read gives the next scripted value, or the resting value once the script is used up, with two bits of
/// the FIFOs added: kHstrTransmitEmpty while the transmit FIFO has room, kHstrReceiveReady while a received word
/// waits. Words written to the data register are kept apart from the other register writes (TakeSent).
class ScriptedBoard final : public qv::kernel::PciDeviceModel {
 public:
  explicit ScriptedBoard(UCHAR interruptLine, const qv::kernel::PciIdentity& identity = kBoardIdentity)
      : m_config(identity), m_line(qv::kernel::PciInterruptVector(interruptLine)) {
    (void)m_config.Write(qv::kernel::PciConfigSpace::kInterruptLine, &interruptLine, 1);
  }

  qv::kernel::PciConfigSpace& ConfigSpace() override { return m_config; }
  qv::kernel::InterruptLine& Line() override { return m_line; }

  ULONG ReadRegister(ULONG offset) override {
    if (offset == kHdr) {
      if (m_receive.empty()) {
        ++m_receiveUnderruns;
        return 0;
      }
      const ULONG word = m_receive.front();
      m_receive.pop_front();
      return word;
    }
    if (offset != kHstr) return 0;
    ++m_statusReads;
    ULONG status = m_rest;
    if (!m_script.empty()) {
      status = m_script.front();
      m_script.pop_front();
    }
    if (!m_transmitRoom || *m_transmitRoom > 0) status |= kHstrTransmitEmpty;
    if (!m_receive.empty()) status |= kHstrReceiveReady;
    if ((status & kHstrInterrupt) == 0) m_line.Deassert();
    return status;
  }

  void WriteRegister(ULONG offset, ULONG value) override {
    if (offset == kHdr) {
      if (m_transmitRoom) {
        if (*m_transmitRoom == 0) {
          ++m_transmitOverruns;
        } else {
          --*m_transmitRoom;
        }
      }
      m_sent.push_back(value);
      return;
    }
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

  /// Raises the interrupt with the host flags `flags` (of kHstrHostFlags) in its two status reads; the request
  /// drops at the next read. A waiting received word adds the acknowledge cause by itself.
  void RaiseInterrupt(ULONG flags = 0) { Interrupt({kHstrInterrupt | flags, kHstrInterrupt | flags}, 0); }

  /// An acknowledge packet for `letter` with `status` and `data` into the receive FIFO, and its interrupt.
  void Acknowledge(UCHAR letter, ULONG status, const std::vector<ULONG>& data = {}) {
    QueueReceive(AcknowledgeWords(letter, status, data));
    RaiseInterrupt();
  }
  /// The words of such a packet: sync, length of status and data, status, data.
  static std::vector<ULONG> AcknowledgeWords(UCHAR letter, ULONG status, const std::vector<ULONG>& data = {}) {
    std::vector<ULONG> words{0x74007474u | ULONG{letter} << 16, static_cast<ULONG>(4 * (1 + data.size())), status};
    words.insert(words.end(), data.begin(), data.end());
    return words;
  }

  /// Appends words to the receive FIFO, without an interrupt.
  void QueueReceive(const std::vector<ULONG>& words) { m_receive.insert(m_receive.end(), words.begin(), words.end()); }
  size_t ReceiveWaiting() const { return m_receive.size(); }
  void ClearReceive() { m_receive.clear(); }

  /// The words written to the data register since the last call.
  std::vector<ULONG> TakeSent() { return std::exchange(m_sent, {}); }
  /// The transmit FIFO takes `words` more words and then stays full; nullopt: it always has room.
  void SetTransmitRoom(std::optional<size_t> words) { m_transmitRoom = words; }
  /// Words written while the transmit FIFO was full, and data reads of an empty receive FIFO.
  size_t TransmitOverruns() const { return m_transmitOverruns; }
  size_t ReceiveUnderruns() const { return m_receiveUnderruns; }

  /// The register writes since the last call, but for the data register's.
  std::vector<RegisterWrite> TakeWrites() { return std::exchange(m_writes, {}); }
  /// Status reads so far.
  size_t StatusReads() const { return m_statusReads; }

  /// A bus-master access of `length` bytes at the 32-bit bus address a DMA list gave the board; false when no live
  /// mapping covers them (the DMA space records the fault and nothing moves).
  static bool WriteHost(ULONG busAddress, const void* data, size_t length) {
    return qv::kernel::DmaSpace::Instance().DeviceWrite(busAddress, data, length);
  }
  static bool ReadHost(ULONG busAddress, void* data, size_t length) {
    return qv::kernel::DmaSpace::Instance().DeviceRead(busAddress, data, length);
  }

 private:
  qv::kernel::PciConfigSpace m_config;
  qv::kernel::InterruptLine m_line;
  std::deque<ULONG> m_script;
  ULONG m_rest = 0;
  std::vector<RegisterWrite> m_writes;
  size_t m_statusReads = 0;
  std::deque<ULONG> m_receive;
  std::vector<ULONG> m_sent;
  std::optional<size_t> m_transmitRoom;
  size_t m_transmitOverruns = 0;
  size_t m_receiveUnderruns = 0;
};

}  // namespace qv::driver::testing
