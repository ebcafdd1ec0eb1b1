// Commands end to end against the board model and its fault knobs: a stalled transmit FIFO, acknowledges that
// never come, come malformed or carry a board error, stray acknowledges, and the events each leaves.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardDeviceTest.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"

namespace {

using qv::board::FaultKnobs;
using qv::driver::kAckTimeout;
using qv::driver::kFifoRetryDelay;
using qv::driver::kLongAckTimeout;
using qv::driver::kSendPolls;
using qv::driver::PacketHeader;
using qv::driver::testing::BoardDeviceTest;
using qv::driver::testing::CountEvents;
using qv::driver::testing::DumpOf;
using qv::driver::testing::DumpOfWords;
using qv::driver::testing::Events;
using qv::driver::testing::FindEvent;
using qv::driver::testing::Outcome;
using qv::driver::testing::PendingControl;

constexpr uint32_t kOk = qv::sys::kErrorSuccess;

std::vector<ULONG> ControlPattern() {
  std::vector<ULONG> words(48);
  for (ULONG i = 0; i < words.size(); ++i) words[i] = 0xC0000000 | i;
  return words;
}

class KaiCommandTest : public BoardDeviceTest {
 protected:
  // The control block the board keeps, read back.
  std::vector<ULONG> BoardControls() {
    PendingControl* get = Command(KAICTRL_GET_CONTROL, {}, 192);
    EXPECT_EQ((Outcome{true, kOk, 192}), get->Result());
    return get->OutWords();
  }
};

TEST_F(KaiCommandTest, APacketStalledInItsDataPhaseResumesAtItsFirstUnsentWord) {
  StartBoard(true);
  FaultKnobs stall;
  stall.transmitStallAfterWords = 5;  // header, length and three data words
  stall.transmitStallReads = kSendPolls;
  Board().SetFaults(stall);
  PendingControl* put = Command(KAICTRL_PUT_CONTROL, ControlPattern());
  EXPECT_EQ(TRUE, m_state->SendStalled);
  EXPECT_EQ(qv::driver::kPhaseData, m_state->SendPhase);
  EXPECT_EQ(DumpOf(qv::driver::kPhaseData), FindEvent("CmdSend momentary timeout, retry").dump);
  EXPECT_EQ(qv::driver::kEventCmdSend, FindEvent("CmdSend momentary timeout, retry").code);

  Advance(kFifoRetryDelay - 1);
  EXPECT_FALSE(put->Result().done);
  Advance(1);
  EXPECT_EQ((Outcome{true, kOk, 0}), put->Result());
  EXPECT_EQ(ControlPattern(), BoardControls()) << "the board got the packet whole, in order";
  EXPECT_EQ(0u, Board().TransmitOverruns());
  EXPECT_EQ(0u, Board().DiscardedWords());
}

TEST_F(KaiCommandTest, FourStallsThenSuccessCompleteAndTheFifthStallIsDeviceBusy) {
  StartBoard();
  struct Case {
    const char* name;
    uint32_t stallReads;
    int retries;  // timer expiries until the request ends
    Outcome outcome;
  };
  const Case cases[] = {
      // The first attempt and three retries stall, the fourth retry (the fifth attempt) gets the packet out.
      {"four stalls", 4 * kSendPolls, 4, {true, kOk, 0}},
      // Five attempts stall; the timer's next expiry gives up.
      {"five stalls", qv::board::kStallUntilReleased, 5, {true, qv::sys::kErrorBusy, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    FaultKnobs stall;
    stall.transmitStallReads = c.stallReads;  // from the header on: nothing of the packet gets out
    Board().SetFaults(stall);
    PendingControl* put = Command(KAICTRL_PUT_CONTROL, ControlPattern());
    for (int retry = 1; retry <= c.retries; ++retry) {
      EXPECT_FALSE(put->Result().done) << retry;
      Advance(kFifoRetryDelay);
    }
    EXPECT_EQ(c.outcome, put->Result());
    Board().ReleaseTransmitStall();
  }
  EXPECT_EQ(std::vector<std::string>{"Packet Send timeout"}, qv::driver::testing::EventTexts());
  EXPECT_EQ(qv::driver::kEventTimeout, Events()[0].code);
  EXPECT_EQ(std::vector<UCHAR>{'C'}, Events()[0].dump);
  EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_BUSY), m_state->LastStatus.load());
  EXPECT_EQ(FALSE, m_state->SendStalled);
  // Nothing of the given-up packet reached the board: the next command is whole.
  EXPECT_EQ(ControlPattern(), BoardControls());
}

TEST_F(KaiCommandTest, AnUnansweredCommandTimesOutAfterOneSecondOrSevenForTheLongLetters) {
  StartBoard();
  struct Case {
    const char* name;
    ULONG code;
    std::vector<ULONG> in;
    size_t out;
    LONGLONG timeout;
    UCHAR letter;
  };
  const Case cases[] = {
      {"PUT_PARAMETER", KAICTRL_PUT_PARAMETER, std::vector<ULONG>(256, 0), 0, kAckTimeout, 'P'},
      {"MEMWRITE", KAICTRL_MEMWRITE, {qv::driver::kMemoryP, 0x100}, 4096, kLongAckTimeout, 'W'},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    FaultKnobs drop;
    drop.dropAcks = 1;
    Board().SetFaults(drop);
    PendingControl* call = Command(c.code, c.in, c.out);
    Advance(c.timeout - 1);
    EXPECT_FALSE(call->Result().done) << "nothing at 0.999 s or 6.999 s";
    Advance(1);
    EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), call->Result());
    EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), m_state->LastStatus.load());
    EXPECT_EQ(std::vector<std::string>{"ACK timeout"}, qv::driver::testing::EventTexts());
    EXPECT_EQ(qv::driver::kEventTimeout, Events()[0].code);
    EXPECT_EQ(std::vector<UCHAR>{c.letter}, Events()[0].dump) << "the letter in flight";
    EXPECT_EQ(FALSE, m_state->LiveDma.Busy) << "a transfer's mapping goes with it";
    EXPECT_EQ(FALSE, m_state->AckWaiting);
  }
}

TEST_F(KaiCommandTest, AWordThatFailsTheSyncTestIsSkippedAsSyncMismatch) {
  StartBoard(true);
  FaultKnobs badSync;
  badSync.badSyncAcks = 1;
  Board().SetFaults(badSync);
  PendingControl* id = Command(KAICTRL_GET_ID, {}, 8);
  EXPECT_EQ((Outcome{true, kOk, 8}), id->Result());
  EXPECT_EQ(1u, CountEvents("sync mismatch"));
  EXPECT_EQ(qv::driver::kEventWarning, FindEvent("sync mismatch").code);
  EXPECT_EQ(DumpOf((PacketHeader('I') & ~0xFFu) | 0x75), FindEvent("sync mismatch").dump);
}

TEST_F(KaiCommandTest, AnAcknowledgeOfAnotherLetterIsAProtocolError) {
  StartBoard();
  FaultKnobs wrong;
  wrong.wrongLetterAcks = 1;
  Board().SetFaults(wrong);
  PendingControl* get = Command(KAICTRL_GET_CONTROL, {}, 192);
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), get->Result());
  EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), m_state->LastStatus.load());
  EXPECT_EQ(qv::driver::kEventDifferCmd, FindEvent("differ CMD in ACK").code);
  EXPECT_EQ(DumpOf(PacketHeader('C')), FindEvent("differ CMD in ACK").dump);
  // The acknowledge was read whole: the next command's is its own.
  EXPECT_EQ((Outcome{true, kOk, 8}), Command(KAICTRL_GET_ID, {}, 8)->Result());
}

TEST_F(KaiCommandTest, ABoardErrorStatusFailsTheRequestAndIsTheLastStatusWithBitSixteen) {
  StartBoard();
  FaultKnobs refuse;
  refuse.errorStatusCommands = 1;
  refuse.errorStatus = 5;
  Board().SetFaults(refuse);
  PendingControl* put = Command(KAICTRL_PUT_PARAMETER, std::vector<ULONG>(256, 0));
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), put->Result());
  EXPECT_EQ(0x10005u, m_state->LastStatus.load());
  EXPECT_EQ(qv::driver::kEventAckErrorCode, FindEvent("AckHeader").code);
  EXPECT_EQ(DumpOfWords({PacketHeader('P'), 4, 5}), FindEvent("AckHeader").dump);
}

TEST_F(KaiCommandTest, AnAcknowledgeLongerThanTheOutputOverflowsAndIsDrained) {
  StartBoard();
  FaultKnobs oversize;
  oversize.oversizeAcks = 1;
  oversize.oversizeWords = 4;
  Board().SetFaults(oversize);
  PendingControl* id = Command(KAICTRL_GET_ID, {}, 8);
  EXPECT_EQ((Outcome{true, qv::sys::kErrorMoreData, 0}), id->Result());
  EXPECT_EQ(static_cast<ULONG>(STATUS_BUFFER_OVERFLOW), m_state->LastStatus.load());
  EXPECT_EQ(DumpOf(24), FindEvent("ACK receive buffer too small").dump);
  EXPECT_EQ(qv::driver::kEventInternal, FindEvent("ACK receive buffer too small").code);
  EXPECT_EQ((Outcome{true, kOk, 8}), Command(KAICTRL_GET_ID, {}, 8)->Result());
}

TEST_F(KaiCommandTest, AStrayAcknowledgeIsReadAsVacantAndTouchesNoRequest) {
  StartBoard(true);
  Board().SendStrayAcknowledge('?', {1, 2});
  RunDpcs();
  EXPECT_EQ(qv::driver::kEventWarning, FindEvent("catch improperACK. Read Vacant").code);
  const auto vacant = FindEvent("AckVacant");
  EXPECT_EQ(qv::driver::kEventAckRcv, vacant.code);
  const ULONG f = qv::driver::kVacantFill;
  EXPECT_EQ(DumpOfWords({PacketHeader('?'), 12, 0, 1, 2, f, f, f}), vacant.dump);
  EXPECT_EQ(0, m_state->AckReading.load());
  EXPECT_EQ((Outcome{true, kOk, 8}), Command(KAICTRL_GET_ID, {}, 8)->Result());
}

// An acknowledge whose length word promises a word more than comes: the read runs out in the middle of the packet,
// the request fails with a protocol error, and the next command's acknowledge is its own.
TEST_F(KaiCommandTest, AnAcknowledgeCutShortRunsOutInTheMiddleOfThePacket) {
  StartBoard();
  FaultKnobs cut;
  cut.truncatedAcks = 1;
  Board().SetFaults(cut);
  PendingControl* id = Command(KAICTRL_GET_ID, {}, 12);
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), id->Result());
  EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), m_state->LastStatus.load());
  EXPECT_EQ(qv::driver::kEventTimeout, FindEvent("AckRcv timeout").code);
  EXPECT_EQ(std::vector<UCHAR>{'I'}, FindEvent("AckRcv timeout").dump) << "the letter in flight";
  EXPECT_EQ(0, m_state->AckReading.load());
  EXPECT_EQ((Outcome{true, kOk, 8}), Command(KAICTRL_GET_ID, {}, 8)->Result());
}

// The board's small slips are warnings for the verbose log only: a word before the sync word, an acknowledge no
// command waits for, an interrupt with none of the causes the DPC takes.
class KaiQuietWarningTest : public KaiCommandTest, public ::testing::WithParamInterface<bool> {};

TEST_P(KaiQuietWarningTest, AreWrittenOnlyWhenVerbose) {
  const bool verbose = GetParam();
  StartBoard(verbose);
  FaultKnobs badSync;
  badSync.badSyncAcks = 1;
  Board().SetFaults(badSync);
  EXPECT_EQ((Outcome{true, kOk, 8}), Command(KAICTRL_GET_ID, {}, 8)->Result());
  Board().SendStrayAcknowledge('?', {1});
  RunDpcs();
  Board().RaiseResetRequest();
  RunDpcs();
  for (const char* text : {"sync mismatch", "catch improperACK. Read Vacant", "INT without Cause"}) {
    EXPECT_EQ(verbose ? 1u : 0u, CountEvents(text)) << text;
  }
  EXPECT_EQ(1u, CountEvents("AckVacant")) << "whatever the verbose flag says";
}

INSTANTIATE_TEST_SUITE_P(Verbose, KaiQuietWarningTest, ::testing::Bool());

// ---- On the scripted board: a letter the board model's knob cannot give ---------------------------------------

class KaiScriptedCommandTest : public qv::driver::testing::DeviceTest {};

TEST_F(KaiScriptedCommandTest, AnAcknowledgeForPWhileCIsInFlightFailsTheRequestWithAProtocolError) {
  Start();
  PendingControl* get = Control(KAICTRL_GET_CONTROL, {}, 192);
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('c'), 0}), m_board3.TakeSent());
  Ack('p', 0, std::vector<ULONG>(48, 1));
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), get->Result());
  EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), m_state->LastStatus.load());
  EXPECT_EQ(DumpOf(PacketHeader('p')), FindEvent("differ CMD in ACK").dump);
  EXPECT_EQ(0u, m_board3.ReceiveWaiting());
}

}  // namespace
