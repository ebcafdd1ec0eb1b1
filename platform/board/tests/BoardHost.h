#pragma once
// The host side of the board's registers as the driver drives them, for tests without the driver: words written
// after polling for room (51 polls), acknowledges read after polling for data (20,001 polls a word), and the
// handshake of the driver's interrupt service routine.

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <vector>

#include "platform/board/DspHostRegisters.h"
#include "platform/kernel/PciDeviceModel.h"

namespace qv::board::testing {

inline constexpr int kSendPolls = 51;
inline constexpr int kReceivePolls = 20'001;
inline constexpr int kDropPolls = 500'000;

struct AckPacket {
  uint32_t sync = 0;
  uint32_t length = 0;
  uint32_t status = 0;
  std::vector<uint32_t> data;

  char Letter() const { return LetterOf(sync); }
};

class BoardHost {
 public:
  explicit BoardHost(kernel::PciDeviceModel& board) : m_board(board) {}

  uint32_t Status() { return m_board.ReadRegister(kRegHstr); }
  void HostCommand(uint32_t value) { m_board.WriteRegister(kRegHcvr, value); }

  /// Writes `word` once the transmit FIFO has room, polling at most 51 times; false when it stayed full.
  bool Put(uint32_t word) {
    for (int poll = 0; poll < kSendPolls; ++poll) {
      if (Status() & kHstrHtrq) {
        m_board.WriteRegister(kRegHostData, word);
        return true;
      }
    }
    return false;
  }

  /// The words of a command packet: header, byte length (the data's unless given), data.
  static std::vector<uint32_t> Packet(char letter, const std::vector<uint32_t>& data,
                                      std::optional<uint32_t> length = std::nullopt) {
    std::vector<uint32_t> words{PacketHeader(letter), length.value_or(static_cast<uint32_t>(data.size() * 4))};
    words.insert(words.end(), data.begin(), data.end());
    return words;
  }

  /// Sends words from `from` on; how many were written before the FIFO stayed full.
  size_t SendWords(const std::vector<uint32_t>& words, size_t from = 0) {
    size_t sent = from;
    while (sent < words.size() && Put(words[sent])) ++sent;
    return sent - from;
  }

  /// Reads a word once one waits, polling at most 20,001 times.
  std::optional<uint32_t> Get() {
    for (int poll = 0; poll < kReceivePolls; ++poll) {
      if (Status() & kHstrHrrq) return m_board.ReadRegister(kRegHostData);
    }
    return std::nullopt;
  }

  /// Reads one acknowledge as the driver does: a word that fails the sync test is skipped (and counted).
  std::optional<AckPacket> Receive(int* skipped = nullptr) {
    AckPacket ack;
    for (;;) {
      const std::optional<uint32_t> sync = Get();
      if (!sync) return std::nullopt;
      if (IsPacketHeader(*sync)) {
        ack.sync = *sync;
        break;
      }
      if (skipped) ++*skipped;
    }
    const std::optional<uint32_t> length = Get();
    const std::optional<uint32_t> status = Get();
    if (!length || !status || *length < 4) return std::nullopt;
    ack.length = *length;
    ack.status = *status;
    for (uint32_t i = 0; i < (*length - 4) / 4; ++i) {
      const std::optional<uint32_t> word = Get();
      if (!word) return std::nullopt;
      ack.data.push_back(*word);
    }
    return ack;
  }

  /// The driver's service routine in short: the cause word, the acknowledge command, the wait for the request to
  /// drop, the host flags it saw to HCTR, the re-arm command. False when the request did not drop in 500,000
  /// polls (the caller then resets the DSP, as the driver does).
  bool Handshake(uint32_t* cause = nullptr) {
    const uint32_t status = Status();
    if (cause) *cause = status;
    HostCommand(kHostInterruptAcknowledge);
    bool dropped = false;
    for (int poll = 0; poll < kDropPolls && !dropped; ++poll) dropped = (Status() & kHstrHint) == 0;
    m_board.WriteRegister(kRegHctr, status & kHstrHostFlags);
    HostCommand(kHostInterruptRearm);
    return dropped;
  }

  /// A whole command: the packet, the interrupt it raises, its acknowledge. Fails the test when any step does.
  AckPacket Command(char letter, const std::vector<uint32_t>& data = {}) {
    const std::vector<uint32_t> words = Packet(letter, data);
    EXPECT_EQ(words.size(), SendWords(words)) << letter;
    uint32_t cause = 0;
    EXPECT_TRUE(Status() & kHstrHint) << letter << ": no interrupt for the acknowledge";
    EXPECT_TRUE(Handshake(&cause)) << letter;
    EXPECT_TRUE(cause & kHstrHrrq) << letter;
    const std::optional<AckPacket> ack = Receive();
    EXPECT_TRUE(ack.has_value()) << letter << ": no acknowledge";
    if (!ack) return {};
    EXPECT_EQ(letter, ack->Letter());
    EXPECT_EQ(4 + 4 * ack->data.size(), ack->length);
    EXPECT_FALSE(Status() & kHstrHrrq) << letter << ": words left after the acknowledge";
    return *ack;
  }

 private:
  kernel::PciDeviceModel& m_board;
};

}  // namespace qv::board::testing
