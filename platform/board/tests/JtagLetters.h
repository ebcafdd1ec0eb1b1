#pragma once
// The host's side of the JTAG letters: clock bytes go out in 'G' blocks of at most 1024, and a TDO is read with
// 'g' after the bytes before it went out, as the configuration program's JTAG I/O does.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "BoardHost.h"
#include "platform/board/BoardStatus.h"
#include "platform/board/JtagPort.h"

namespace qv::board::testing {

class JtagLetters {
 public:
  explicit JtagLetters(BoardHost& host) : m_host(host) {}

  bool Io(bool tms, bool tdi, bool readTdo) {
    m_pending.push_back(static_cast<uint8_t>((tms ? JtagPort::kTms : 0) | (tdi ? JtagPort::kTdi : 0)));
    if (m_pending.size() == 1024) Flush();
    if (!readTdo) return false;
    Flush();
    const AckPacket ack = m_host.Command('g');
    EXPECT_EQ(kBoardOk, ack.status);
    return ack.data.size() == 1 && (ack.data[0] & JtagPort::kTdo) != 0;
  }

  void Flush() {
    if (m_pending.empty()) return;
    std::vector<uint32_t> block{static_cast<uint32_t>(m_pending.size())};
    for (size_t i = 0; i < m_pending.size(); ++i) {
      if (i % 4 == 0) block.push_back(0);
      block.back() |= uint32_t{m_pending[i]} << (8 * (i % 4));
    }
    EXPECT_EQ(kBoardOk, m_host.Command('G', block).status);
    m_pending.clear();
  }

  // From Run-Test/Idle through a scan of `bits` (least significant first) back to Run-Test/Idle; the TDO bits
  // when `capture`.
  std::vector<bool> Scan(bool instruction, const std::vector<bool>& bits, bool capture) {
    Io(true, false, false);
    if (instruction) Io(true, false, false);
    Io(false, false, false);
    Io(false, false, false);
    std::vector<bool> out;
    for (size_t i = 0; i < bits.size(); ++i) out.push_back(Io(i + 1 == bits.size(), bits[i], capture));
    Io(true, false, false);
    Io(false, false, false);
    Flush();
    return out;
  }

  void Instruction(uint16_t code) {
    std::vector<bool> bits;
    for (unsigned i = 0; i < JtagPort::kIrLength; ++i) bits.push_back(((code >> i) & 1) != 0);
    (void)Scan(true, bits, false);
  }

  void Configure(const std::vector<uint8_t>& configuration) {
    for (int i = 0; i < 5; ++i) Io(true, false, false);
    Io(false, false, false);
    Instruction(JtagPort::kInstructionConfigure);
    std::vector<bool> bits;
    for (uint8_t byte : configuration) {
      for (int i = 0; i < 8; ++i) bits.push_back(((byte >> i) & 1) != 0);
    }
    (void)Scan(false, bits, false);
    Instruction(JtagPort::kInstructionStart);
  }

  uint32_t Status() {
    Instruction(JtagPort::kInstructionStatus);
    const std::vector<bool> bits = Scan(false, std::vector<bool>(JtagPort::kStatusLength), true);
    uint32_t status = 0;
    for (size_t i = 0; i < bits.size(); ++i) status |= uint32_t{bits[i]} << i;
    return status;
  }

 private:
  BoardHost& m_host;
  std::vector<uint8_t> m_pending;
};

}  // namespace qv::board::testing
