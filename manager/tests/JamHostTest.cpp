// The JTAG host layer of the FPGA configuration against a scripted driver device, and the delay loop's calibration.

#include "manager/JamHost.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "manager/DelayLoop.h"
#include "manager/tests/ScriptedBoard.h"

namespace {

using qv::manager::JamHost;
using qv::test::Call;
using qv::test::Put;

// The clocks of a JAM_BLOCK_WRITE input: its count word, then that many bytes.
std::vector<uint8_t> Clocks(const Call& call) {
  uint32_t count = 0;
  std::memcpy(&count, call.in.data(), 4);
  return {call.in.begin() + 4, call.in.begin() + 4 + count};
}

class JamHostTest : public qv::test::ScriptedBoardTest {
 protected:
  void SetUp() override {
    ScriptedBoardTest::SetUp();
    // The board samples TDO high unless a test says otherwise.
    m_board->answers[KAICTRL_JAM_BYTE_READ] = [this](auto out) { return Put(out, m_sampled); };
  }
  uint32_t m_sampled = 0x80;
};

TEST_F(JamHostTest, ClocksAreBytesSentAThousandAndTwentyFourAtATime) {
  JamHost host(m_handle->hDevice);
  // TMS is bit 1, TDI bit 6.
  const uint8_t kBytes[4] = {0x00, 0x02, 0x40, 0x42};
  for (uint32_t i = 0; i < JamHost::kBufferSize - 1; ++i) {
    ASSERT_EQ(0, host.JtagIo(kBytes[i % 4] & 0x02 ? 1 : 0, kBytes[i % 4] & 0x40 ? 1 : 0, false));
  }
  EXPECT_TRUE(m_board->Calls().empty());
  EXPECT_EQ(1023u, host.Pending());

  ASSERT_EQ(0, host.JtagIo(1, 1, false));
  auto calls = m_board->Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(JAM_BLOCK_WRITE, calls[0].code);
  ASSERT_EQ(4u + 1024u, calls[0].in.size());
  const auto clocks = Clocks(calls[0]);
  ASSERT_EQ(1024u, clocks.size());
  for (size_t i = 0; i < 1023; ++i) ASSERT_EQ(kBytes[i % 4], clocks[i]) << "clock " << i;
  EXPECT_EQ(0x42, clocks[1023]);
  EXPECT_EQ(0u, host.Pending());

  // The next clock starts a new buffer; the end of the program sends it, padded to whole words.
  ASSERT_EQ(0, host.JtagIo(1, 0, false));
  EXPECT_EQ(1u, host.Pending());
  ASSERT_TRUE(host.Flush());
  calls = m_board->Calls();
  ASSERT_EQ(2u, calls.size());
  EXPECT_EQ((std::vector<uint8_t>{1, 0, 0, 0, 0x02, 0, 0, 0}), calls[1].in);
  ASSERT_TRUE(host.Flush());  // nothing pending: no call
  EXPECT_EQ(2u, m_board->Calls().size());
}

TEST_F(JamHostTest, TdoReadFlushesFirstAndTakesBitSeven) {
  JamHost host(m_handle->hDevice);
  ASSERT_EQ(0, host.JtagIo(0, 1, false));
  ASSERT_EQ(0, host.JtagIo(1, 0, false));
  EXPECT_EQ(1, host.JtagIo(0, 0, true));
  m_sampled = 0x7F;  // every bit but TDO
  EXPECT_EQ(0, host.JtagIo(1, 1, true));

  const auto calls = m_board->Calls();
  ASSERT_EQ(4u, calls.size());
  EXPECT_EQ(JAM_BLOCK_WRITE, calls[0].code);
  EXPECT_EQ((std::vector<uint8_t>{0x40, 0x02, 0x00}), Clocks(calls[0]));
  EXPECT_EQ(8u, calls[0].in.size());
  EXPECT_EQ(KAICTRL_JAM_BYTE_READ, calls[1].code);
  EXPECT_TRUE(calls[1].in.empty());
  EXPECT_EQ(4u, calls[1].outSize);
  EXPECT_EQ(JAM_BLOCK_WRITE, calls[2].code);
  EXPECT_EQ((std::vector<uint8_t>{0x42}), Clocks(calls[2]));
  EXPECT_EQ(KAICTRL_JAM_BYTE_READ, calls[3].code);
}

TEST_F(JamHostTest, DelayFlushesFirst) {
  JamHost host(m_handle->hDevice);
  (void)qv::manager::CalibrateDelayLoop();
  ASSERT_TRUE(host.Delay(5));  // nothing pending: no call
  EXPECT_TRUE(m_board->Calls().empty());
  for (int i = 0; i < 5; ++i) ASSERT_EQ(0, host.JtagIo(1, 0, false));
  ASSERT_TRUE(host.Delay(5));
  const auto calls = m_board->Calls();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(5u, Clocks(calls[0]).size());
  EXPECT_EQ(0u, host.Pending());

  // A delay whose flush fails fails too.
  m_board->failing = {JAM_BLOCK_WRITE};
  ASSERT_EQ(0, host.JtagIo(1, 0, false));
  EXPECT_FALSE(host.Delay(5));
  EXPECT_TRUE(Logged("# Error: 1 : I/O error on JAM_BLOCK_WRITE\n")) << Log();
}

TEST_F(JamHostTest, ByteReadMustReturnFourBytes) {
  struct Case {
    const char* name;
    bool fails;
    uint32_t bytes;
  };
  const Case cases[] = {{"two bytes", false, 2}, {"eight bytes", false, 8}, {"none", false, 0}, {"failed", true, 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClearLog();
    m_board->failing.clear();
    if (c.fails) m_board->failing = {KAICTRL_JAM_BYTE_READ};
    const uint32_t bytes = c.bytes;
    m_board->answers[KAICTRL_JAM_BYTE_READ] = [bytes](std::span<std::byte> out) {
      std::memset(out.data(), 0xFF, out.size());
      return bytes;
    };
    JamHost host(m_handle->hDevice);
    EXPECT_EQ(-1, host.JtagIo(0, 0, true));
    EXPECT_TRUE(Logged("# Error: 1 : I/O error on KAICTRL_JAM_BYTE_READ\n")) << Log();
  }
}

TEST_F(JamHostTest, BlockWriteMustCompleteWithNoBytesAndEmptiesTheBufferEitherWay) {
  JamHost host(m_handle->hDevice);
  for (bool fails : {true, false}) {
    SCOPED_TRACE(fails ? "failed call" : "bytes returned");
    ClearLog();
    m_board->failing.clear();
    m_board->answers.erase(JAM_BLOCK_WRITE);
    if (fails) {
      m_board->failing = {JAM_BLOCK_WRITE};
    } else {
      m_board->answers[JAM_BLOCK_WRITE] = [](auto) { return 4u; };
    }
    ASSERT_EQ(0, host.JtagIo(1, 1, false));
    EXPECT_FALSE(host.Flush());
    EXPECT_EQ(0u, host.Pending());
    EXPECT_TRUE(Logged("# Error: 1 : I/O error on JAM_BLOCK_WRITE\n")) << Log();
  }
  // A full buffer whose flush fails fails the clock that filled it.
  for (uint32_t i = 0; i + 1 < JamHost::kBufferSize; ++i) ASSERT_EQ(0, host.JtagIo(0, 0, false));
  EXPECT_EQ(-1, host.JtagIo(0, 0, false));
  EXPECT_EQ(0u, host.Pending());
}

TEST_F(JamHostTest, MessagesAndExportsAreTraced) {
  JamHost host(m_handle->hDevice);
  host.Message("Device #1 is EPF10K");
  host.Export("USERCODE", -5);
  EXPECT_TRUE(Logged("Device #1 is EPF10K\n"));
  EXPECT_TRUE(Logged("Export: key = \"USERCODE\", value = -5\n")) << Log();
  EXPECT_TRUE(m_board->Calls().empty());
}

// A tick that runs from a script of readings.
class ScriptedTick {
 public:
  void Then(uint32_t value, int times = 1) { m_values.insert(m_values.end(), times, value); }
  uint32_t operator()() { return m_next < m_values.size() ? m_values[m_next++] : m_values.back(); }
  bool Used() const { return m_next == m_values.size(); }

 private:
  std::vector<uint32_t> m_values;
  size_t m_next = 0;
};

TEST(DelayLoopTest, CalibrationAveragesTenPassesOfWholeTicks) {
  // Each pass reads the tick until it changes, then once after each block of 10,000 until it changes again.
  ScriptedTick tick;
  // Pass 0: one block over two milliseconds: 5,000 a millisecond.
  tick.Then(100);
  tick.Then(101);
  tick.Then(103);
  // Passes 1 to 8: i + 1 blocks in one millisecond, the first reading still on the old tick twice.
  uint32_t base = 200;
  for (int i = 1; i <= 8; ++i, base += 10) {
    tick.Then(base, 2);
    tick.Then(base + 1, i + 1);
    tick.Then(base + 2);
  }
  // Pass 9: ten blocks in one millisecond across the tick's wrap.
  tick.Then(0xFFFFFFFE);
  tick.Then(0xFFFFFFFF, 10);
  tick.Then(0);
  ScriptedTick* source = &tick;
  const uint32_t perMs = qv::manager::CalibrateDelayLoop([source] { return (*source)(); });
  EXPECT_TRUE(tick.Used());
  // (5,000 + 20,000 + 30,000 + ... + 90,000 + 100,000) / 10
  EXPECT_EQ(54'500u, perMs);
  EXPECT_EQ(54'500u, qv::manager::DelayLoopsPerMs());
  // 54.5 iterations a microsecond, rounded up.
  EXPECT_EQ(55u, qv::manager::DelayIterations(1));
  EXPECT_EQ(550u, qv::manager::DelayIterations(10));
  EXPECT_EQ(0u, qv::manager::DelayIterations(0));
}

TEST(DelayLoopTest, CalibratesOnTheSystemTick) {
  // Ten passes of about two milliseconds each: it measures, it does not wait long.
  const uint32_t perMs = qv::manager::CalibrateDelayLoop();
  EXPECT_LT(0u, perMs);
  EXPECT_EQ(perMs, qv::manager::DelayLoopsPerMs());
  EXPECT_LE(uint64_t{perMs} * 5 / 1000, qv::manager::DelayIterations(5));
}

}  // namespace
