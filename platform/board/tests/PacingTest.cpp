// The running machine's board: a thread of its own moves the encode on at the frame rate of the parameters and
// delivers a delayed acknowledge when it is due, while the host drives the registers from its own threads.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "BoardFixture.h"
#include "MappedBuffer.h"
#include "TestFirmware.h"
#include "tests/support/Wait.h"

namespace qv::board::testing {
namespace {

class PacingTest : public qv::test::RootedTest {
 protected:
  // True while every thread of the process but this one sleeps in the kernel: the board's pacing thread (the
  // only other one) is then in its wait, and only a change it is told of can wake it.
  static bool PacingThreadWaits() {
    const pid_t self = qv::test::KernelThreadId();
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
      const pid_t tid = static_cast<pid_t>(std::stoi(task.path().filename().string()));
      if (tid != self && !qv::test::IsThreadBlocked(tid)) return false;
    }
    return true;
  }

  void SetUp() override { ASSERT_NO_FATAL_FAILURE(LoadFirmware(m_host)); }

  BoardModel m_board{BoardConfig{}, {0, 3, 0}};
  BoardHost m_host{m_board};
};

TEST_F(PacingTest, BlocksComeAtTheFrameRateWithoutAnyoneMovingTime) {
  std::vector<uint32_t> parameters(256, 0);
  parameters[126] = 1;  // 25 frames a second
  parameters[124] = 1'000'000 & 0xFFFF;
  parameters[125] = 1'000'000 >> 16;
  ASSERT_EQ(kBoardOk, m_host.Command('P', parameters).status);
  std::vector<uint32_t> controls(48, 0);
  controls[1] = 1 << 2;  // no audio
  ASSERT_EQ(kBoardOk, m_host.Command('C', controls).status);
  MappedBuffer first(0x8000), second(0x8000);
  ASSERT_EQ(kBoardOk, m_host.Command('A', first.List()).status);
  ASSERT_EQ(kBoardOk, m_host.Command('A', second.List()).status);

  const auto start = std::chrono::steady_clock::now();
  m_host.HostCommand(kHostStart);
  ASSERT_TRUE(qv::test::WaitUntil([&] { return m_host.Status() & kHstrHf3; }));
  ASSERT_TRUE(m_host.Handshake());
  ASSERT_TRUE(qv::test::WaitUntil([&] { return m_board.HeldReads() == 0; }));
  const auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_GE(elapsed, std::chrono::milliseconds(80)) << "two frame periods of 40 ms";
  ASSERT_TRUE(qv::test::WaitUntil([&] { return m_host.Status() & kHstrHf3; }));
  ASSERT_TRUE(m_host.Handshake());
  for (MappedBuffer* read : {&first, &second}) {
    uint32_t audioStatus;
    std::memcpy(&audioStatus, read->data() + EncodeEngine::kOffAudioStatus, 4);
    EXPECT_EQ(1u, audioStatus) << "a block of the running encode";
  }
  m_host.HostCommand(kHostAbort);
}

TEST_F(PacingTest, StandbyCommandedByLetterDeliversHeaderBlocks) {
  MappedBuffer read(0x1000);
  ASSERT_EQ(kBoardOk, m_host.Command('A', read.List()).status);
  ASSERT_TRUE(qv::test::WaitUntil(PacingThreadWaits));
  ASSERT_EQ(kBoardOk, m_host.Command('b').status);
  ASSERT_TRUE(qv::test::WaitUntil([&] { return m_host.Status() & kHstrHf3; }));
  ASSERT_TRUE(m_host.Handshake());
  uint32_t status = 1;
  std::memcpy(&status, read.data() + EncodeEngine::kOffAudioStatus, 4);
  EXPECT_EQ(0u, status) << "a standby block";
  m_host.HostCommand(kHostAbort);
}

TEST_F(PacingTest, ADelayedAcknowledgeArrivesWhenItIsDue) {
  FaultKnobs faults;
  faults.ackDelayMs = 30;
  m_board.SetFaults(faults);
  const auto sent = std::chrono::steady_clock::now();
  ASSERT_EQ(2u, m_host.SendWords(BoardHost::Packet('I', {})));
  ASSERT_TRUE(qv::test::WaitUntil([&] { return m_host.Status() & kHstrHrrq; }));
  EXPECT_GE(std::chrono::steady_clock::now() - sent, std::chrono::milliseconds(30));
  EXPECT_TRUE(m_host.Status() & kHstrHint);
  ASSERT_TRUE(m_host.Handshake());
  const std::optional<AckPacket> ack = m_host.Receive();
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ('I', ack->Letter());
}

}  // namespace
}  // namespace qv::board::testing
