// The command and acknowledge protocol word by word: what a command packet puts into the transmit FIFO, how a
// stalled packet keeps its place, which timer a written packet arms, and how an acknowledge is read and judged.

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "DriverTest.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"

namespace {

using qv::driver::kAckTimeout;
using qv::driver::kLongAckTimeout;
using qv::driver::kMaxAckLength;
using qv::driver::kMaxSyncSkips;
using qv::driver::PacketHeader;
using qv::driver::QueueLockGuard;
using qv::driver::testing::CountEvents;
using qv::driver::testing::DriverTest;
using qv::driver::testing::DumpOf;
using qv::driver::testing::DumpOfWords;
using qv::driver::testing::Events;
using qv::driver::testing::EventTexts;
using qv::driver::testing::FindEvent;
using qv::driver::testing::ScriptedBoard;

// Calls the driver's send, retry and acknowledge-read routines directly, under the queue lock, and
// compares the words that pass through a scripted board. Start loads the driver and gives m_state,
// which the other helpers need. Send and Retry put packets out, and the board hands back what was
// written. For reading, a test queues words on the board and Receive names the command they should
// answer. Results show up in the return value, in the flags and timers of m_state and in the event
// log, so loops over cases clear the log before they look for a case's events.
class KaiProtocolTest : public DriverTest {
 protected:
  void Start(bool verbose) {
    if (verbose) EnableDebugLog();
    // The board must be plugged in before Load, which finds it, and State(0) is there to fetch
    // after Load. Loading itself writes to the board and may log, so both records are emptied
    // last: the tests compare whole word lists and whole event lists.
    Plug(m_bus0, 3, m_board3);
    ASSERT_EQ(STATUS_SUCCESS, Load());
    m_state = State(0);
    m_board3.TakeWrites();
    qv::kernel::ErrorLog::Instance().Clear();
  }

  NTSTATUS Send(UCHAR letter, const std::vector<ULONG>& data) {
    // The words are kept in a member because a stalled packet is taken up again through
    // m_state->SendData after this call has returned. A local vector would be gone by then.
    m_data = data;
    QueueLockGuard lock(m_state);
    return Kai_CmdSend(m_state, letter, m_data.data(), static_cast<ULONG>(4 * m_data.size()), nullptr);
  }
  // The next attempt of a stalled packet, as the FIFO-write timer makes it.
  NTSTATUS Retry() {
    // Letter, data, byte count and phase all come from what the stalled send left in the state, so
    // this has a meaning only after a Send that returned STATUS_PENDING, with no other Send in
    // between.
    QueueLockGuard lock(m_state);
    return Kai_CmdSend_for_retry(m_state, m_state->CmdLetter, m_state->SendData, m_state->SendBytes,
                                 m_state->SendPhase);
  }

  // An acknowledge read for the command `inFlight`, into `room` bytes; the read data in `data`.
  NTSTATUS Receive(UCHAR inFlight, ULONG room, std::vector<ULONG>* data, ULONG* dataBytes) {
    // The fill pattern shows which words the read left untouched. A room of 0 gives an empty
    // buffer, as for a command that expects no data.
    data->assign(room / 4, 0xDDDDDDDD);
    QueueLockGuard lock(m_state);
    // No command is sent here. The letter is set by hand because the reader compares the
    // acknowledge's letter with it and dumps it when a word does not come.
    m_state->CmdLetter = inFlight;
    return Kai_AckRcv(m_state, data->data(), room, dataBytes);
  }

  // How long from now the timer is due; -1 when it is not set.
  LONGLONG DueIn(const KTIMER& timer) const { return timer.Inserted ? timer.DueTime - m_clock.Now() : -1; }

  // Null until Start has loaded the driver.
  PKAI_DEVICE_STATE m_state = nullptr;
  std::vector<ULONG> m_data;
};

// ---- Sending ---------------------------------------------------------------------------------------------------

TEST_F(KaiProtocolTest, ACommandIsItsHeaderItsLengthAndItsDataWords) {
  Start(false);
  struct Case {
    const char* name;
    UCHAR letter;
    std::vector<ULONG> data;
  };
  const Case cases[] = {
      {"no data: two words", 'b', {}},
      {"one word", 'D', {0x00065400}},
      {"three words", 'r', {1, 2, 3}},
  };
  // No acknowledge is fed between the cases, so from the second one on AckWaiting is still TRUE
  // when Send is called. The send routine writes the packet all the same; holding a command back
  // is not its task.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(STATUS_SUCCESS, Send(c.letter, c.data));
    // The length word counts the data in bytes and leaves out the header and itself: 'D' with one
    // word goes out as header, 4, 0x00065400. With no data the length word is still sent, as 0.
    std::vector<ULONG> expected{PacketHeader(c.letter), static_cast<ULONG>(4 * c.data.size())};
    expected.insert(expected.end(), c.data.begin(), c.data.end());
    EXPECT_EQ(expected, m_board3.TakeSent());
    EXPECT_EQ(c.letter, m_state->CmdLetter);
    EXPECT_EQ(TRUE, m_state->AckWaiting);
    EXPECT_EQ(FALSE, m_state->SendStalled);
  }
  // The header's bytes from the low one up: 0x74, 0x74, the letter, 0x74.
  EXPECT_EQ(0x74627474u, PacketHeader('b'));
  EXPECT_EQ(0u, m_board3.TransmitOverruns());
  EXPECT_TRUE(Events().empty()) << "nothing is logged without the verbose flag";
}

TEST_F(KaiProtocolTest, TheAcknowledgeTimerRunsSevenSecondsForTheLongLettersAndOneForTheRest) {
  Start(false);
  for (int letter = 1; letter < 128; ++letter) {
    SCOPED_TRACE(std::string(1, static_cast<char>(letter)));
    ASSERT_EQ(STATUS_SUCCESS, Send(static_cast<UCHAR>(letter), {}));
    const bool isLong = std::string("WVaFUuLRt").find(static_cast<char>(letter)) != std::string::npos;
    // The sends share one timer, and each must replace the due time of the one before: 'W' sets
    // 70,000,000 and the 'X' right after it must show 10,000,000. The exact compare works because
    // the test clock stands still during a send.
    EXPECT_EQ(isLong ? kLongAckTimeout : kAckTimeout, DueIn(m_state->AckTimer));
  }
  EXPECT_EQ(10'000'000, kAckTimeout) << "1 s in 100-ns units";
  EXPECT_EQ(70'000'000, kLongAckTimeout);
}

TEST_F(KaiProtocolTest, AStalledPacketKeepsItsPlaceAndResumesAtTheFirstUnsentWord) {
  Start(true);
  const std::vector<ULONG> data{0xA0, 0xA1, 0xA2, 0xA3, 0xA4};
  struct Case {
    const char* name;
    size_t room;  // words the FIFO takes before it stalls
    // The part of the packet that stalled: 0 the header, 1 the length, 2 the data. Phase 2 does
    // not say which data word is next; the cases with room for 4 and for 6 words both have it, and
    // yet resume at different words.
    ULONG phase;
    std::vector<ULONG> first;  // written before the stall
    std::vector<ULONG> rest;   // written by the retry
  };
  const ULONG header = PacketHeader('C');
  const Case cases[] = {
      {"header", 0, 0, {}, {header, 20, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4}},
      {"length", 1, 1, {header}, {20, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4}},
      {"data", 4, 2, {header, 20, 0xA0, 0xA1}, {0xA2, 0xA3, 0xA4}},
      {"last word", 6, 2, {header, 20, 0xA0, 0xA1, 0xA2, 0xA3}, {0xA4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    // The acknowledge of the case before is not waited for any more.
    m_state->AckWaiting = FALSE;
    (void)KeCancelTimer(&m_state->AckTimer);
    // The room counts header and length too: with 4, those two and 0xA0 and 0xA1 go out and 0xA2
    // stalls.
    m_board3.SetTransmitRoom(c.room);
    const size_t readsBefore = m_board3.StatusReads();
    EXPECT_EQ(STATUS_PENDING, Send('C', data));
    // With room for 4 words that is 4 polls that succeed at once and 51 for the fifth, 55 in all.
    // The stalled word must use up its polls, and no word behind it may be tried.
    EXPECT_EQ(c.room + qv::driver::kSendPolls, m_board3.StatusReads() - readsBefore)
        << "one poll a word, 51 for the stalled one";
    EXPECT_EQ(c.first, m_board3.TakeSent());
    EXPECT_EQ(TRUE, m_state->SendStalled);
    EXPECT_EQ(FALSE, m_state->AckWaiting);
    EXPECT_EQ(c.phase, m_state->SendPhase);
    EXPECT_EQ(qv::driver::kFifoRetryDelay, DueIn(m_state->FifoWriteTimer));
    EXPECT_EQ(-1, DueIn(m_state->AckTimer)) << "no acknowledge is waited for before the packet is out";
    EXPECT_EQ(DumpOf(c.phase), FindEvent("CmdSend momentary timeout, retry").dump);
    EXPECT_EQ(qv::driver::kEventCmdSend, FindEvent("CmdSend momentary timeout, retry").code);

    // No limit any more, so the retry can write the rest in one go.
    m_board3.SetTransmitRoom(std::nullopt);
    EXPECT_EQ(STATUS_SUCCESS, Retry());
    // First and rest together make the packet exactly once. A header repeated after a stall at the
    // length would reach the board in the place of the length word.
    EXPECT_EQ(c.rest, m_board3.TakeSent());
    EXPECT_EQ(FALSE, m_state->SendStalled);
    EXPECT_EQ(TRUE, m_state->AckWaiting);
    EXPECT_EQ(kAckTimeout, DueIn(m_state->AckTimer));
    EXPECT_EQ(0u, m_board3.TransmitOverruns());
  }
}

TEST_F(KaiProtocolTest, AWrittenPacketIsLoggedWithItsLetterAndDataWhenVerbose) {
  Start(true);
  EXPECT_EQ(STATUS_SUCCESS, Send('w', {0x78000010, 0x123456}));
  // The letter is logged before the data, and the two dumps leave out the header and length words:
  // one byte for 'w', then the two data words.
  EXPECT_EQ((std::vector<std::string>{"Command (dump is CMD)", "Packet Data (dump is DATApart)"}), EventTexts());
  EXPECT_EQ(std::vector<UCHAR>{'w'}, FindEvent("Command (dump is CMD)").dump);
  EXPECT_EQ(DumpOfWords({0x78000010, 0x123456}), FindEvent("Packet Data (dump is DATApart)").dump);
  EXPECT_EQ(qv::driver::kEventCmdSend, FindEvent("Command (dump is CMD)").code);
}

// ---- Reading ---------------------------------------------------------------------------------------------------

TEST_F(KaiProtocolTest, AnAcknowledgeIsReadIntoTheRoomAndEndsTheRead) {
  Start(true);
  // The board model puts sync word, length and status in front of the data. The length counts the
  // status word as well: 4 + 12 = 16 here, while the byte count given to the caller is 12.
  m_board3.QueueReceive(ScriptedBoard::AcknowledgeWords('c', 0, {11, 22, 33}));
  // Raised by hand, since the reader is called directly; the check below would otherwise pass
  // without the reader having lowered it.
  m_state->AckReading = TRUE;
  std::vector<ULONG> data;
  ULONG bytes = 0;
  EXPECT_EQ(STATUS_SUCCESS, Receive('c', 16, &data, &bytes));
  EXPECT_EQ(12u, bytes);
  // The room is one word larger than the data, so the fourth word must still hold the fill
  // pattern.
  EXPECT_EQ((std::vector<ULONG>{11, 22, 33, 0xDDDDDDDD}), data);
  EXPECT_EQ(0u, m_state->LastStatus.load());
  EXPECT_EQ(0u, m_state->AckStatus);
  EXPECT_EQ(0, m_state->AckReading.load());
  EXPECT_EQ(0u, m_board3.ReceiveWaiting());
  EXPECT_EQ(0u, m_board3.ReceiveUnderruns());
  EXPECT_EQ((std::vector<std::string>{"AckHeader", "AckDataPart"}), EventTexts());
  const auto header = FindEvent("AckHeader");
  EXPECT_EQ(qv::driver::kEventAckRcv, header.code);
  // The letter sits in the third byte from the low end: 0x63 is 'c'. Length and status follow as
  // received.
  EXPECT_EQ(DumpOfWords({0x74637474, 16, 0}), header.dump);
  EXPECT_EQ(DumpOfWords({11, 22, 33}), FindEvent("AckDataPart").dump);
}

TEST_F(KaiProtocolTest, WordsBeforeTheSyncWordAreSkippedAsSyncMismatch) {
  Start(true);
  // A near miss: the low byte is 0x75 where a header has 0x74, though the second and the top byte
  // match.
  m_board3.QueueReceive({0x74007475});
  m_board3.QueueReceive(ScriptedBoard::AcknowledgeWords('i', 0, {7}));
  std::vector<ULONG> data;
  ULONG bytes = 0;
  EXPECT_EQ(STATUS_SUCCESS, Receive('i', 4, &data, &bytes));
  EXPECT_EQ(std::vector<ULONG>{7}, data);
  EXPECT_EQ(1u, CountEvents("sync mismatch")) << "a warning for the verbose log";
  EXPECT_EQ(qv::driver::kEventWarning, FindEvent("sync mismatch").code);
  EXPECT_EQ(DumpOf(0x74007475), FindEvent("sync mismatch").dump);
}

TEST_F(KaiProtocolTest, ABoardThatSendsNoSyncWordIsGivenUpAfterOneLargestAcknowledge) {
  Start(true);
  // Ten words more than the reader may skip, so that the limit shows in what is left. Without a
  // limit, a board that keeps sending such words would hold the reader in its loop, with the queue
  // lock taken.
  m_board3.QueueReceive(std::vector<ULONG>(kMaxSyncSkips + 10, 0x12345678));
  std::vector<ULONG> data;
  ULONG bytes = 0;
  EXPECT_EQ(STATUS_DEVICE_PROTOCOL_ERROR, Receive('c', 192, &data, &bytes));
  EXPECT_EQ(kMaxSyncSkips, CountEvents("sync mismatch"));
  EXPECT_EQ(qv::driver::kEventHardware, FindEvent("AckRcv SYNC not found").code);
  EXPECT_EQ(10u, m_board3.ReceiveWaiting()) << "no more words are read than one acknowledge has";
  EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), m_state->LastStatus.load());
  EXPECT_EQ(0, m_state->AckReading.load());
}

TEST_F(KaiProtocolTest, LengthsNoAcknowledgeHasAreProtocolErrors) {
  Start(false);
  // 0 and 2 are too short for the 4-byte status word; 6 and 0xFFFFFFFE are no multiple of 4.
  for (ULONG length : {0u, 2u, 6u, kMaxAckLength + 2, 0xFFFFFFFEu}) {
    SCOPED_TRACE(length);
    qv::kernel::ErrorLog::Instance().Clear();
    // Four words follow the bad length. It cannot say how many to drop, so the reader has to empty
    // the register whatever the length claims.
    m_board3.QueueReceive({0x74637474, length, 0, 1, 2, 3});
    std::vector<ULONG> data;
    ULONG bytes = 0;
    EXPECT_EQ(STATUS_DEVICE_PROTOCOL_ERROR, Receive('c', 192, &data, &bytes));
    EXPECT_EQ(std::vector<std::string>{"AckRcv invalid length"}, EventTexts());
    EXPECT_EQ(qv::driver::kEventHardware, Events()[0].code);
    EXPECT_EQ(DumpOf(length), Events()[0].dump);
    EXPECT_EQ(0u, m_board3.ReceiveWaiting()) << "what the board sent of it is drained";
    EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), m_state->LastStatus.load());
  }
  // The largest acknowledge is taken: the parameter block.
  m_board3.QueueReceive(ScriptedBoard::AcknowledgeWords('p', 0, std::vector<ULONG>(256, 5)));
  std::vector<ULONG> data;
  ULONG bytes = 0;
  EXPECT_EQ(STATUS_SUCCESS, Receive('p', 1024, &data, &bytes));
  EXPECT_EQ(1024u, bytes);
}

// Every whole-word length from the status word up is an acknowledge: its data are read when they fit the room, else
// drained as far as the length word says (and no further: the word behind it stays), or until the words stop.
TEST_F(KaiProtocolTest, LongAcknowledgesAreReadOrDrainedByTheirLengthWord) {
  Start(false);
  constexpr ULONG kBehind = 0x99999999;
  struct Case {
    const char* name;
    std::vector<ULONG> words;
    ULONG room;
    NTSTATUS result;
    ULONG dataBytes;
    std::vector<std::string> events;
    size_t left;  // words still waiting afterwards
  };
  // An acknowledge with one more word behind it, which a drain that goes too far would swallow.
  auto ack = [&](size_t dataWords) {
    std::vector<ULONG> words = ScriptedBoard::AcknowledgeWords('p', 0, std::vector<ULONG>(dataWords, 5));
    words.push_back(kBehind);
    return words;
  };
  // 264 data words are 1056 bytes and fit. 257 are 1028, one word over the room. 0xFFFFFFFC is a
  // whole number of words, so it passes the length check and leaves 0xFFFFFFF8 bytes of data after
  // the status; only two of those words come, and the time-out while draining turns the overflow
  // into a protocol error.
  const Case cases[] = {
      {"1056 bytes into 2048", ack(264), 2048, STATUS_SUCCESS, 1056, {}, 1},
      {"1028 bytes into 1024", ack(257), 1024, STATUS_BUFFER_OVERFLOW, 1028, {"ACK receive buffer too small"}, 1},
      {"a length whose words never come", {0x74707474, 0xFFFFFFFCu, 0, 1, 2}, 192, STATUS_DEVICE_PROTOCOL_ERROR,
       0xFFFFFFF8u, {"ACK receive buffer too small", "AckRcv timeout"}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    m_board3.QueueReceive(c.words);
    std::vector<ULONG> data;
    ULONG bytes = 0;
    EXPECT_EQ(c.result, Receive('p', c.room, &data, &bytes));
    EXPECT_EQ(c.dataBytes, bytes);
    EXPECT_EQ(c.events, EventTexts());
    EXPECT_EQ(c.left, m_board3.ReceiveWaiting());
    if (c.result == STATUS_SUCCESS) {
      EXPECT_EQ(std::vector<ULONG>(c.dataBytes / 4, 5), std::vector<ULONG>(data.begin(), data.begin() + c.dataBytes / 4));
      // Index 264 lies inside the buffer, as a room of 2048 bytes is 512 words.
      EXPECT_EQ(0xDDDDDDDDu, data[c.dataBytes / 4]) << "nothing beyond the data";
    }
    // Removes the word left behind, which the next case's read would otherwise meet before its
    // sync word.
    m_board3.ClearReceive();
  }
}

TEST_F(KaiProtocolTest, TheAcknowledgeIsJudgedByItsLetterAndItsStatus) {
  Start(false);
  struct Case {
    const char* name;
    UCHAR inFlight;
    std::vector<ULONG> words;
    ULONG room;
    NTSTATUS result;
    // A failure the board reports is kept as 0x10000 plus its status, so status 5 becomes 0x10005
    // while the caller gets STATUS_UNSUCCESSFUL. For the other rows it is the returned status
    // itself.
    ULONG lastStatus;
    // The size of the data the acknowledge carries, not of what fitted: 12 for three words into a
    // room of 8.
    ULONG dataBytes;
    const char* event;  // null: none
    ULONG eventCode;
    std::vector<UCHAR> dump;
  };
  // A wrong letter does not cut the read short: the data word of 'p' is still read and counted
  // before the mismatch is reported, with the received header as the dump. With a room of 0, as
  // for 'V', a single data word is already too much.
  const Case cases[] = {
      {"another letter", 'c', ScriptedBoard::AcknowledgeWords('p', 0, {1}), 4, STATUS_DEVICE_PROTOCOL_ERROR,
       static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), 4, "differ CMD in ACK", qv::driver::kEventDifferCmd,
       DumpOf(0x74707474)},
      {"board status 5", 'P', ScriptedBoard::AcknowledgeWords('P', 5), 0, STATUS_UNSUCCESSFUL, 0x10005, 0, "AckHeader",
       qv::driver::kEventAckErrorCode, DumpOfWords({0x74507474, 4, 5})},
      {"data beyond the room", 'i', ScriptedBoard::AcknowledgeWords('i', 0, {1, 2, 3}), 8, STATUS_BUFFER_OVERFLOW,
       static_cast<ULONG>(STATUS_BUFFER_OVERFLOW), 12, "ACK receive buffer too small", qv::driver::kEventInternal,
       DumpOf(12)},
      {"data for a transfer", 'V', ScriptedBoard::AcknowledgeWords('V', 0, {1}), 0, STATUS_BUFFER_OVERFLOW,
       static_cast<ULONG>(STATUS_BUFFER_OVERFLOW), 4, "ACK receive buffer too small", qv::driver::kEventInternal,
       DumpOf(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    m_board3.QueueReceive(c.words);
    std::vector<ULONG> data;
    ULONG bytes = 0;
    EXPECT_EQ(c.result, Receive(c.inFlight, c.room, &data, &bytes));
    EXPECT_EQ(c.lastStatus, m_state->LastStatus.load());
    EXPECT_EQ(c.dataBytes, bytes);
    EXPECT_EQ(1u, CountEvents(c.event));
    EXPECT_EQ(c.eventCode, FindEvent(c.event).code);
    EXPECT_EQ(c.dump, FindEvent(c.event).dump);
    // Refused or not, the acknowledge is taken off the board whole, so the next read begins at a
    // header.
    EXPECT_EQ(0u, m_board3.ReceiveWaiting());
  }
}

TEST_F(KaiProtocolTest, AWordThatDoesNotComeEndsTheReadWithAProtocolError) {
  Start(false);
  struct Case {
    const char* name;
    std::vector<ULONG> words;
    ULONG room;
    std::vector<std::string> events;
  };
  // The length decides which words are waited for: 8 is the status and one data word, 12 the
  // status and two. With 12 and a single data word sent, the second one times out, whether it was
  // to be stored or dropped.
  const Case cases[] = {
      {"no sync word", {}, 8, {"AckRcv tmo on SYNC"}},
      {"no length", {0x74637474}, 8, {"AckRcv timeout"}},
      {"no status", {0x74637474, 8}, 8, {"AckRcv timeout"}},
      {"a data word short", {0x74637474, 12, 0, 1}, 8, {"AckRcv timeout"}},
      // The surplus beyond the room is dropped word by word, each waited for.
      {"a dropped word short", {0x74637474, 12, 0, 1}, 4, {"ACK receive buffer too small", "AckRcv timeout"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    m_board3.QueueReceive(c.words);
    m_state->AckReading = TRUE;
    std::vector<ULONG> data;
    ULONG bytes = 0;
    const size_t readsBefore = m_board3.StatusReads();
    EXPECT_EQ(STATUS_DEVICE_PROTOCOL_ERROR, Receive('c', c.room, &data, &bytes));
    // A lower bound, since the words that did come cost polls too.
    EXPECT_LE(qv::driver::kAckPolls, m_board3.StatusReads() - readsBefore);
    EXPECT_EQ(c.events, EventTexts());
    // The time-out is the last event in each row; in the dropped-word row the overflow is logged
    // before it, and the protocol error is what the caller gets.
    const auto timeout = FindEvent(c.events.back());
    EXPECT_EQ(qv::driver::kEventTimeout, timeout.code);
    EXPECT_EQ(std::vector<UCHAR>{'c'}, timeout.dump) << "the letter in flight";
    EXPECT_EQ(static_cast<ULONG>(STATUS_DEVICE_PROTOCOL_ERROR), m_state->LastStatus.load());
    EXPECT_EQ(0, m_state->AckReading.load());
  }
}

TEST_F(KaiProtocolTest, AStrayAcknowledgeIsDrainedAndItsFirstEightWordsLogged) {
  Start(false);
  struct Case {
    const char* name;
    std::vector<ULONG> words;
    std::array<ULONG, 8> logged;
  };
  // Fills the unused places, so the dump has eight words even when fewer came. Of ten words the
  // last two are read off the board but not logged.
  const ULONG f = qv::driver::kVacantFill;
  const Case cases[] = {
      {"three words", {1, 2, 3}, {1, 2, 3, f, f, f, f, f}},
      {"ten words", {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}, {1, 2, 3, 4, 5, 6, 7, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    m_board3.QueueReceive(c.words);
    m_state->AckReading = TRUE;
    {
      QueueLockGuard lock(m_state);
      Kai_AckReadVacant(m_state);
    }
    EXPECT_EQ(0u, m_board3.ReceiveWaiting());
    EXPECT_EQ(0, m_state->AckReading.load());
    EXPECT_EQ(std::vector<std::string>{"AckVacant"}, EventTexts()) << "whatever the verbose flag says";
    EXPECT_EQ(qv::driver::kEventAckRcv, Events()[0].code);
    EXPECT_EQ(DumpOfWords({c.logged.begin(), c.logged.end()}), Events()[0].dump);
  }
}

TEST_F(KaiProtocolTest, TheEndOfAReadWaitsBoundedForTheReceiveRegisterToEmpty) {
  Start(false);
  // A word that arrives after the acknowledge stays for the next interrupt; the flag goes down all the same.
  m_board3.QueueReceive({0x99});
  m_state->AckReading = TRUE;
  const size_t readsBefore = m_board3.StatusReads();
  {
    QueueLockGuard lock(m_state);
    ACKreadDoneWait(m_state);
  }
  // The word is never taken, so the register stays full and the wait runs to its limit exactly. It
  // looks at the status only, which is why the word is still there below.
  EXPECT_EQ(qv::driver::kAckDrainPolls, m_board3.StatusReads() - readsBefore);
  EXPECT_EQ(0, m_state->AckReading.load());
  EXPECT_EQ(1u, m_board3.ReceiveWaiting());
}

}  // namespace
