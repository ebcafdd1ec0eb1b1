// Each fault knob of the board and the condition it gives the driver to handle: a transmit FIFO that stays full,
// acknowledges held, dropped, of another letter, behind a broken sync word, with a board error, too long or not
// asked for, the reset and failure flags, a storm of interrupts, a request that will not drop, and a DMA list
// sent to memory no mapping covers.

#include <gtest/gtest.h>

#include <vector>

#include "BoardFixture.h"
#include "DriverIsr.h"
#include "MappedBuffer.h"
#include "platform/kernel/DmaSpace.h"

namespace qv::board::testing {
namespace {

// Tests drive the board model from both ends: they set faults or raise events on Board(), then act
// as the driver through BoardHost, which sends packets, handshakes interrupts and receives
// acknowledges. Knobs that hold a count are used up as they strike, so many tests finish with an
// ordinary command that shows the board has recovered. The first fixture does each handshake by
// hand. The second connects a service routine that answers inside the board call that raised the
// interrupt, so its tests read the recorded causes and must report when an acknowledge has been
// read.
class FaultKnobTest : public BoardTest {
 protected:
  void Set(const FaultKnobs& faults) { Board().SetFaults(faults); }
};

// The stall is counted in status reads. The first call sends five words and spends one budget of
// kSendPolls, attempts two to four spend the other three, and the fifth finds room. SendWords
// returns only the words sent by that call, so the running total doubles as the index to resume
// from.
TEST_F(FaultKnobTest, AStalledTransmitFifoOutlastsFourPollBudgetsAndTheFifthResumesAtTheFirstUnsentWord) {
  FaultKnobs faults;
  faults.transmitStallAfterWords = 5;
  faults.transmitStallReads = 4 * kSendPolls;
  Set(faults);
  BoardHost host = Host();
  std::vector<uint32_t> parameters(256);
  // Every parameter has a different value, so a lost or repeated word would shift the block and
  // show when 'p' reads it back.
  for (size_t i = 0; i < parameters.size(); ++i) parameters[i] = static_cast<uint32_t>(i * 7);
  const std::vector<uint32_t> packet = BoardHost::Packet('P', parameters);

  size_t sent = host.SendWords(packet);
  EXPECT_EQ(5u, sent) << "stalled in the data phase";
  for (int attempt = 2; attempt <= 4; ++attempt) {
    EXPECT_EQ(0u, host.SendWords(packet, sent)) << "attempt " << attempt;
  }
  sent += host.SendWords(packet, sent);
  EXPECT_EQ(packet.size(), sent) << "the fifth attempt goes through";
  EXPECT_EQ(0u, Board().TransmitOverruns());
  ASSERT_TRUE(host.Handshake());
  const std::optional<AckPacket> ack = host.Receive();
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(kBoardOk, ack->status);
  EXPECT_EQ(parameters, host.Command('p').data) << "no word was lost or doubled";
}

// With no word count set, the FIFO is full from the first word, and ten failed tries do not wear
// the stall down as they would a counted one. The raw register write skips the check Put makes, so
// the board counts an overrun and discards the word.
TEST_F(FaultKnobTest, AStallHeldUntilReleasedStopsEvenTheHeaderAndWordsWrittenAnywayAreLost) {
  FaultKnobs faults;
  faults.transmitStallReads = kStallUntilReleased;
  Set(faults);
  BoardHost host = Host();
  const std::vector<uint32_t> packet = BoardHost::Packet('I', {});
  for (int attempt = 0; attempt < 10; ++attempt) EXPECT_FALSE(host.Put(packet[0]));
  EXPECT_EQ(0u, host.Status() & (kHstrHtrq | kHstrTrdy));
  Board().WriteRegister(kRegHostData, packet[0]);
  EXPECT_EQ(1u, Board().TransmitOverruns());
  Board().ReleaseTransmitStall();
  EXPECT_EQ(kBoardOk, host.Command('I').status) << "the lost header left no half packet behind";
}

// SendWords is used because Command would wait for an answer that is being held. Both acknowledges
// stay in the board until the test releases them, and one handshake then serves for the two.
TEST_F(FaultKnobTest, DelayedAcknowledgesWaitInOrderUntilReleased) {
  FaultKnobs faults;
  faults.ackDelayMs = 1000;
  Set(faults);
  BoardHost host = Host();
  ASSERT_EQ(2u, host.SendWords(BoardHost::Packet('I', {})));
  ASSERT_EQ(3u, host.SendWords(BoardHost::Packet('u', {0})));
  EXPECT_EQ(kHstrTrdy | kHstrHtrq, host.Status()) << "no acknowledge, no interrupt";
  EXPECT_FALSE(Board().Line().IsAsserted());
  EXPECT_EQ(2u, Board().HeldAcknowledges());

  // The return value is the number let go, here the two that HeldAcknowledges counted.
  EXPECT_EQ(2u, Board().ReleaseAcknowledges());
  EXPECT_TRUE(Board().Line().IsAsserted());
  ASSERT_TRUE(host.Handshake());
  const std::optional<AckPacket> first = host.Receive();
  const std::optional<AckPacket> second = host.Receive();
  ASSERT_TRUE(first && second);
  EXPECT_EQ('I', first->Letter());
  EXPECT_EQ('u', second->Letter());
}

TEST_F(FaultKnobTest, ADroppedAcknowledgeNeverComesButItsCommandWasCarriedOut) {
  FaultKnobs faults;
  faults.dropAcks = 1;
  Set(faults);
  BoardHost host = Host();
  // The data word carries the index in its top byte and the value below it: 2 and 0x42. Reading
  // index 2 back with 'u' proves the write took place, and that exchange is acknowledged because
  // the single drop has been used.
  ASSERT_EQ(3u, host.SendWords(BoardHost::Packet('U', {2u << 24 | 0x42})));
  EXPECT_EQ(kHstrTrdy | kHstrHtrq, host.Status());
  EXPECT_FALSE(host.Get().has_value()) << "20,001 polls and nothing";
  EXPECT_EQ((std::vector<uint32_t>{0x42}), host.Command('u', {2}).data);
}

// All three counts are 1 and strike the same acknowledge, so one reply to 'c' shows every defect.
// Receive passes over the broken sync word and counts it.
TEST_F(FaultKnobTest, MalformedAcknowledges) {
  FaultKnobs faults;
  faults.wrongLetterAcks = 1;
  faults.badSyncAcks = 1;
  faults.oversizeAcks = 1;
  faults.oversizeWords = 3;
  Set(faults);
  BoardHost host = Host();
  ASSERT_EQ(2u, host.SendWords(BoardHost::Packet('c', {})));
  ASSERT_TRUE(host.Handshake());
  int skipped = 0;
  const std::optional<AckPacket> ack = host.Receive(&skipped);
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ(1, skipped) << "one word with 0x75 in its low byte before the sync";
  EXPECT_EQ('C', ack->Letter()) << "another letter than the command's";
  // The length is in bytes and covers one word besides the data: 4 + 4 * 51 = 208.
  EXPECT_EQ(4u + 4 * (48 + 3), ack->length) << "three words more than the answer";
  EXPECT_EQ(48u + 3, ack->data.size());
  EXPECT_EQ(kBoardOk, host.Command('c').status) << "each knob was used once";
}

TEST_F(FaultKnobTest, ABoardErrorStatusRefusesTheCommand) {
  FaultKnobs faults;
  faults.errorStatusCommands = 1;
  faults.errorStatus = 5;
  Set(faults);
  BoardHost host = Host();
  const AckPacket refused = host.Command('U', {1u << 24 | 9});
  EXPECT_EQ(5u, refused.status);
  EXPECT_TRUE(refused.data.empty());
  // Index 1 still reads 0 and not 9, and this query is itself accepted because the one refusal has
  // been spent.
  EXPECT_EQ((std::vector<uint32_t>{0}), host.Command('u', {1}).data) << "not carried out";
  EXPECT_EQ(kBoardOk, host.Command('U', {1u << 24 | 9}).status);
}

TEST_F(FaultKnobTest, AStrayAcknowledgeAndTheResetAndFailureFlags) {
  BoardHost host = Host();
  Board().SendStrayAcknowledge('?', {1, 2});
  EXPECT_TRUE(Board().Line().IsAsserted());
  uint32_t cause = 0;
  ASSERT_TRUE(host.Handshake(&cause));
  EXPECT_TRUE(cause & kHstrHrrq);
  const std::optional<AckPacket> stray = host.Receive();
  ASSERT_TRUE(stray.has_value());
  EXPECT_EQ('?', stray->Letter());
  EXPECT_EQ((std::vector<uint32_t>{1, 2}), stray->data);

  struct Case {
    const char* name;
    void (*raise)(BoardModel&);
    uint32_t flag;
  };
  // Lambdas without captures convert to plain function pointers, which lets the table hold the
  // call that raises each flag.
  const Case cases[] = {
      {"HF4", [](BoardModel& b) { b.RaiseResetRequest(); }, kHstrHf4},
      {"HF5", [](BoardModel& b) { b.RaiseFailure(kBoardErrInjected); }, kHstrHf5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.raise(Board());
    EXPECT_TRUE(Board().Line().IsAsserted());
    EXPECT_EQ(c.flag, host.Status() & kHstrHostFlags);
    ASSERT_TRUE(host.Handshake(&cause));
    // The receive bit is in the mask too: the stray acknowledge was read above, so the flag has to
    // be the only cause.
    EXPECT_EQ(c.flag, cause & (kHstrHostFlags | kHstrHrrq));
    EXPECT_EQ(0u, host.Status() & kHstrHostFlags) << "cleared once the host has seen it";
    EXPECT_FALSE(Board().Line().IsAsserted());
  }
  // The handshake clears the HF5 flag but leaves the error word standing.
  EXPECT_EQ(kBoardErrInjected, Board().ErrorWord());
}

// The steps of a handshake are written out here so that a failure can fall between reading the
// status and the re-arm.
TEST_F(FaultKnobTest, AFlagRaisedWhileTheHostIsInItsServiceRoutineAsksAgainAfterTheRearm) {
  BoardHost host = Host();
  Board().RaiseResetRequest();
  const uint32_t seen = host.Status();
  host.HostCommand(kHostInterruptAcknowledge);
  Board().RaiseFailure(kBoardErrInjected);  // after the host read its cause
  EXPECT_FALSE(Board().Line().IsAsserted()) << "not while the service routine runs";
  // Only the flags in the earlier status are written back. HF4 is cleared, while HF5, raised
  // since, survives to assert the line again at the re-arm.
  Board().WriteRegister(kRegHctr, seen & kHstrHostFlags);
  host.HostCommand(kHostInterruptRearm);
  EXPECT_TRUE(Board().Line().IsAsserted());
  EXPECT_EQ(kHstrHf5, host.Status() & kHstrHostFlags);
}

TEST_F(FaultKnobTest, ADmaListSentToUnmappedMemoryFails) {
  // DmaSpace is shared by the whole process, so faults left by earlier tests are taken out first;
  // otherwise the count of one below could be wrong.
  kernel::DmaSpace::Instance().TakeFaults();
  FaultKnobs faults;
  faults.unmappedDmaLists = 1;
  Set(faults);
  BoardHost host = Host();
  MappedBuffer video(0x1000);
  EXPECT_EQ(kBoardErrDmaFault, host.Command('V', video.List()).status);
  const std::vector<kernel::DmaFault> recorded = kernel::DmaSpace::Instance().TakeFaults();
  ASSERT_EQ(1u, recorded.size());
  EXPECT_LT(recorded[0].busAddress, kernel::DmaSpace::kBusBase);
  EXPECT_EQ(kBoardOk, host.Command('V', video.List()).status) << "the next list goes where it says";
}

// The service routine connected: what each fault makes of its interrupts.
// With the firmware loaded before the routine is connected: the encode needs it, and the routine's handshakes
// would take the place of the loader's own.
class IsrFaultTest : public LoadedBoardTest {
 protected:
  void Set(const FaultKnobs& faults) { Board().SetFaults(faults); }
  // A member is built after its base class and destroyed before it, so the routine is connected
  // only once the base's constructor has run.
  DriverIsr m_isr{Board()};
};

TEST_F(IsrFaultTest, AnAcknowledgeRaisesAnInterruptWhoseReceiveBitIsMaskedWhileItIsBeingRead) {
  BoardHost host = Host();
  ASSERT_EQ(2u, host.SendWords(BoardHost::Packet('I', {})));
  ASSERT_EQ(1u, m_isr.Causes().size());
  EXPECT_EQ(kHstrHrrq | kHstrHint, m_isr.Causes()[0] & (kHstrHrrq | kHstrHint | kHstrHostFlags));
  EXPECT_TRUE(m_isr.AckReading());
  EXPECT_FALSE(Board().Line().IsAsserted());

  // A failure before the acknowledge has been read: its cause does not claim the waiting words again.
  Board().RaiseFailure(kBoardErrInjected);
  ASSERT_EQ(2u, m_isr.Causes().size());
  // The first acknowledge is still unread, yet the receive bit is absent. Were it present, the
  // same words would be claimed by two interrupts.
  EXPECT_EQ(kHstrHf5, m_isr.Causes()[1] & (kHstrHrrq | kHstrHostFlags));
  ASSERT_TRUE(host.Receive().has_value());
  m_isr.AckReadDone();
  EXPECT_FALSE(m_isr.AckReading());
}

// Of the 150 interrupts asked for, the first 100 calls record a cause. Call 101 resets the board
// instead of recording one, and the remaining 49 never come.
TEST_F(IsrFaultTest, AnInterruptStormEndsInAnNmiResetAfterMoreThanAHundred) {
  Board().StartInterruptStorm(150);
  EXPECT_EQ(101, m_isr.Calls());
  EXPECT_EQ(100u, m_isr.Causes().size());
  for (uint32_t cause : m_isr.Causes()) ASSERT_EQ(0u, cause & (kHstrHrrq | kHstrHostFlags)) << "no cause";
  EXPECT_EQ(1, m_isr.NmiResets());
  EXPECT_FALSE(Board().Line().IsAsserted()) << "the reset ended the storm";
}

TEST_F(IsrFaultTest, ARequestThatWillNotDropIsClearedTooLateAndTheResetEndsIt) {
  Board().StickInterruptLine();
  EXPECT_EQ(1, m_isr.Calls());
  EXPECT_TRUE(m_isr.ClearTooLate());
  EXPECT_EQ(1, m_isr.NmiResets());
  EXPECT_FALSE(Board().Line().IsAsserted());
  EXPECT_EQ(kHstrTrdy | kHstrHtrq, Host().Status());
}

TEST_F(IsrFaultTest, FaultsThatWaitForBlocksOfAnEncode) {
  FaultKnobs faults;
  faults.resetRequestAfterBlocks = 1;
  faults.failureAfterBlocks = 2;
  faults.strayAckAfterBlocks = 3;
  faults.stormAfterBlocks = 4;
  faults.stormInterrupts = 3;
  faults.stuckLineAfterBlocks = 5;
  Set(faults);
  BoardHost host = Host();
  host.HostCommand(kHostStart);
  MappedBuffer read(0x10000);
  // The bits are those of the first interrupt after a block is written; the count includes that
  // interrupt and any that follow it.
  struct Expected {
    uint32_t causeBits;
    size_t interrupts;
  };
  const Expected blocks[] = {
      {kHstrHf3 | kHstrHf4, 1},  // the block and the reset request in one cause
      {kHstrHf3 | kHstrHf5, 1},
      {kHstrHf3 | kHstrHrrq, 1},
      {kHstrHf3, 3},             // then two more with no cause
      {kHstrHf3, 1},             // and a request that stays up
  };
  size_t seen = 0;
  for (size_t i = 0; i < std::size(blocks); ++i) {
    SCOPED_TRACE(i + 1);
    // The read's acknowledge is an interrupt of its own; its words are read as the DPC would.
    ASSERT_EQ(3u + read.Segments() * 2, host.SendWords(BoardHost::Packet('A', read.List())));
    // No handshake comes first, because the connected routine has already answered the interrupt.
    // AckReadDone then lets later causes show the receive bit again.
    ASSERT_TRUE(host.Receive().has_value());
    m_isr.AckReadDone();
    // Taken after the read's own acknowledge, so that only interrupts raised by the block count
    // against the table.
    seen = m_isr.Causes().size();
    ASSERT_EQ(EncodeStep::kBlockWritten, Board().AdvanceEncode());
    ASSERT_EQ(seen + blocks[i].interrupts, m_isr.Causes().size());
    EXPECT_EQ(blocks[i].causeBits, m_isr.Causes()[seen] & (kHstrHrrq | kHstrHostFlags));
    for (size_t more = seen + 1; more < m_isr.Causes().size(); ++more) {
      EXPECT_EQ(0u, m_isr.Causes()[more] & (kHstrHrrq | kHstrHostFlags)) << "interrupt " << more;
    }
    if (blocks[i].causeBits & kHstrHf5) {
      EXPECT_EQ(kBoardErrInjected, Board().ErrorWord());
      // The host fetches the failure's word, as the driver's next error query does: reads are taken again.
      ASSERT_EQ(2u, host.SendWords(BoardHost::Packet('E', {})));
      const std::optional<AckPacket> word = host.Receive();
      ASSERT_TRUE(word.has_value());
      EXPECT_EQ(std::vector<uint32_t>{kBoardErrInjected}, word->data);
      m_isr.AckReadDone();
    }
    if (blocks[i].causeBits & kHstrHrrq) {
      const std::optional<AckPacket> stray = host.Receive();
      ASSERT_TRUE(stray.has_value());
      EXPECT_EQ('?', stray->Letter());
      m_isr.AckReadDone();
    }
    m_isr.DpcRan();
  }
  EXPECT_TRUE(m_isr.ClearTooLate());
  // The one reset belongs to the fifth block's stuck line; the fourth block's three interrupts
  // stay far below the storm limit.
  EXPECT_EQ(1, m_isr.NmiResets());
  EXPECT_EQ(Board().EncodeState(), EncodeEngine::State::kIdle) << "the reset stopped the encode";
}

}  // namespace
}  // namespace qv::board::testing
