// Requests through the queues, against the board model: which start at once and which wait, posted reads and
// their blocks, cancellation of waiting, current and posted requests, and closing the device. On the scripted
// board, word by word: what a transfer's DMA list gives the board.

#include <gtest/gtest.h>

#include <atomic>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

#include "BoardDeviceTest.h"
#include "DeviceTest.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"
#include "driver/KaiQueue.h"
#include "platform/sys/Completion.h"
#include "tests/support/Wait.h"

namespace {

using qv::board::EncodeStep;
using qv::board::FaultKnobs;
using qv::driver::kAckTimeout;
using qv::driver::kMaxDmaBytes;
using qv::driver::PacketHeader;
using qv::driver::testing::BoardDeviceTest;
using qv::driver::testing::CountEvents;
using qv::driver::testing::DeviceTest;
using qv::driver::testing::Events;
using qv::driver::testing::EventTexts;
using qv::driver::testing::OtherThread;
using qv::driver::testing::Outcome;
using qv::driver::testing::PendingControl;
using qv::driver::testing::PendingRead;
using qv::driver::testing::Segment;

constexpr uint32_t kOk = qv::sys::kErrorSuccess;
constexpr uint32_t kAborted = qv::sys::kErrorOperationAborted;
// Room for a block header and some data.
constexpr size_t kBlock = 64 * 1024;

// Acknowledges held back until the test releases them: the command in flight stays in flight.
FaultKnobs HeldAcknowledges() {
  FaultKnobs faults;
  faults.ackDelayMs = 1;
  return faults;
}

class KaiQueueTest : public BoardDeviceTest {
 protected:
  static std::vector<UCHAR> FindEventDump(const std::string& text) { return qv::driver::testing::FindEvent(text).dump; }
  // Standby: the board writes a block into the oldest held read every frame period.
  void Standby() { ASSERT_EQ((Outcome{true, kOk, 0}), Command(KAICTRL_ACTION_STANDBY)->Result()); }
};

TEST_F(KaiQueueTest, AReadOfNothingEndsAtOnceOneAboveTheLimitIsRefusedAndOneAtTheLimitGoesToTheBoard) {
  StartBoard();
  struct Case {
    const char* name;
    size_t bytes;
    Outcome outcome;
    size_t held;
  };
  const Case cases[] = {
      {"0 bytes", 0, {true, kOk, 0}, 0},
      {"0x66001 bytes", kMaxDmaBytes + 1, {true, qv::sys::kErrorInvalidParameter, 0}, 0},
      {"0x66000 bytes", kMaxDmaBytes, {}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const PendingRead* read = HeldRead(c.bytes);
    EXPECT_EQ(c.outcome, read->outcome);
    EXPECT_EQ(c.held, Board().HeldReads());
  }
  EXPECT_EQ(1u, m_state->NumSendBufAdr);
}

TEST_F(KaiQueueTest, TheDispatchRoutineTracesEachRequestWhenVerbose) {
  StartBoard(true);
  struct Trace {
    std::string text;
    ULONG code;
  };
  auto traces = [] {
    std::vector<Trace> got;
    for (const auto& event : Events()) got.push_back({event.text, event.code});
    qv::kernel::ErrorLog::Instance().Clear();
    return got;
  };
  auto expectTraces = [&](const std::vector<Trace>& expected) {
    const std::vector<Trace> got = traces();
    ASSERT_EQ(expected.size(), got.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(expected[i].text, got[i].text) << i;
      EXPECT_EQ(expected[i].code, got[i].code) << got[i].text;
    }
  };
  using namespace qv::driver;
  qv::kernel::ErrorLog::Instance().Clear();
  Close();
  Open();
  expectTraces({{"Cleanup action", kEventDispatch},
                {"IRP complete - Cleanup", kEventDispatch},
                {"Close action", kEventDebugMark},
                {"IRP complete - Close", kEventDebugMark},
                {"Create action", kEventDebugMark},
                {"IRP complete - Create", kEventDebugMark}});
  HeldRead(0);
  expectTraces({{"Dispatch / 0 byte Read", kEventWarning}, {"IRP complete - Read", kEventDispatch}});
  HeldRead(kMaxDmaBytes + 1);
  EXPECT_EQ(qv::driver::testing::DumpOf(kMaxDmaBytes + 1), FindEventDump("too large buffer size"));
  expectTraces({{"too large buffer size", kEventError}, {"IRP complete - Read", kEventDispatch}});
  Command(KAICTRL_GET_VERSION, {}, 32);
  expectTraces({{"IoControl action", kEventDispatch},
                {"IoControl FuncCode is", kEventDispatch},
                {"IRP complete - IoControl", kEventDispatch}});
}

TEST_F(KaiQueueTest, APostedReadEndsWithOneWhenItsBlockIsWrittenIntoIt) {
  StartBoard();
  Standby();
  PendingRead* read = HeldRead(kBlock);
  EXPECT_FALSE(read->outcome.done);
  EXPECT_EQ(1u, PostQueueLength());
  EXPECT_EQ(1u, BusyReleaseEntries());
  EXPECT_EQ(EncodeStep::kBlockWritten, Frame());
  EXPECT_EQ((Outcome{true, kOk, 1}), read->outcome) << "the sizes travel in the block header";
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, PostQueueLength());
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_EQ(0u, m_state->LastStatus.load());
  EXPECT_TRUE(qv::kernel::DmaSpace::Instance().TakeFaults().empty());
}

TEST_F(KaiQueueTest, AThirdReadWaitsForOneOfTwoPostedWhileADeviceControlStillStarts) {
  StartBoard();
  Standby();
  PendingRead* first = HeldRead(kBlock);
  PendingRead* second = HeldRead(kBlock);
  PendingRead* third = HeldRead(kBlock);
  EXPECT_EQ(2u, Board().HeldReads());
  EXPECT_EQ(2u, m_state->NumSendBufAdr);
  EXPECT_FALSE(IsListEmpty(&m_state->ReadQueue)) << "the third waits";

  const PendingControl* control = Command(KAICTRL_GET_CONTROL, {}, 192);
  EXPECT_EQ((Outcome{true, kOk, 192}), control->Result());

  // The blocks end the reads in the order they were posted; each block makes room for the waiting read.
  EXPECT_EQ(EncodeStep::kBlockWritten, Frame());
  EXPECT_EQ((Outcome{true, kOk, 1}), first->outcome);
  EXPECT_FALSE(second->outcome.done);
  EXPECT_EQ(2u, Board().HeldReads()) << "the third went to the board";
  EXPECT_TRUE(IsListEmpty(&m_state->ReadQueue));
  EXPECT_EQ(EncodeStep::kBlockWritten, Frame());
  EXPECT_TRUE(second->outcome.done);
  EXPECT_FALSE(third->outcome.done);
  EXPECT_EQ(EncodeStep::kBlockWritten, Frame());
  EXPECT_EQ((Outcome{true, kOk, 1}), third->outcome);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, Board().HeldReads());
}

TEST_F(KaiQueueTest, ReadsGoBeforeWaitingControlsWhileFewerThanTwoArePosted) {
  StartBoard();
  Board().SetFaults(HeldAcknowledges());
  PendingControl* current = Command(KAICTRL_GET_INFORMATION, {}, 192);
  PendingControl* waiting = Command(KAICTRL_GET_ID, {}, 8);
  PendingRead* read = HeldRead(kBlock);
  EXPECT_EQ(0u, Board().HeldReads());

  // Each acknowledge released lets the next command go, and the next one's acknowledge is held again.
  ReleaseAcknowledges();
  EXPECT_EQ((Outcome{true, kOk, 192}), current->Result());
  ReleaseAcknowledges();
  EXPECT_EQ(1u, Board().HeldReads()) << "the read came later but went first";
  EXPECT_FALSE(waiting->Result().done);
  ReleaseAcknowledges();
  EXPECT_EQ((Outcome{true, kOk, 8}), waiting->Result());
  EXPECT_FALSE(read->outcome.done);
}

TEST_F(KaiQueueTest, CancellingAWaitingControlEndsItAloneAndLeavesThePostedReads) {
  StartBoard(true);
  HeldRead(kBlock);
  HeldRead(kBlock);
  Board().SetFaults(HeldAcknowledges());
  PendingControl* current = Command(KAICTRL_GET_CONTROL, {}, 192);

  OtherThread other;
  PendingControl* waiting = nullptr;
  other.Run([&] { waiting = Control(KAICTRL_GET_INFORMATION, {}, 192); });
  EXPECT_FALSE(waiting->Result().done);
  qv::kernel::ErrorLog::Instance().Clear();
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });

  EXPECT_EQ((Outcome{true, kAborted, 0}), waiting->Result());
  EXPECT_EQ((std::vector<std::string>{"into CancelIo", "nonRead Queue canceled"}), EventTexts());
  EXPECT_EQ(2u, Board().HeldReads()) << "no abort reached the board";
  EXPECT_EQ(2u, m_state->NumSendBufAdr);
  EXPECT_EQ(2u, PostQueueLength());
  EXPECT_TRUE(IsListEmpty(&m_state->NonReadQueue));
  EXPECT_FALSE(current->Result().done);
  ReleaseAcknowledges();
  EXPECT_EQ((Outcome{true, kOk, 192}), current->Result());
}

TEST_F(KaiQueueTest, CancellingAPostedReadAbortsTheEncodeAndEndsBothPostedReads) {
  StartBoard(true);
  Standby();
  PendingRead* first = HeldRead(kBlock);
  PendingRead* second = HeldRead(kBlock);
  qv::kernel::ErrorLog::Instance().Clear();

  // CancelIo takes the first; its cancel routine ends the second, whose cancel then finds nothing left to do.
  ASSERT_TRUE(qv::sys::CancelIo(m_handle));
  EXPECT_EQ(1u, CountEvents("into Cancel_ReadDmaWait"));
  EXPECT_EQ(2u, CountEvents("IRP complete by Cancel_ReadDmaWait"));
  EXPECT_EQ(1u, CountEvents("Cancel_ReadDmaWait: AllQueue-Cleared"));
  EXPECT_EQ(qv::driver::kHcvrAbort & ~1u, Board().ReadRegister(qv::driver::kHcvr))
      << "the abort vector, as HCVR reads back once the DSP took it";
  EXPECT_EQ(0u, Board().HeldReads()) << "the abort made the board forget them";
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, PostQueueLength());
  EXPECT_EQ(0u, BusyReleaseEntries());
  RunCompletions();
  EXPECT_FALSE(first->outcome.done) << "a cancelled read's routine never runs";
  EXPECT_FALSE(second->outcome.done);

  // Reads start afresh.
  Standby();
  PendingRead* next = HeldRead(kBlock);
  EXPECT_EQ(1u, Board().HeldReads());
  EXPECT_EQ(EncodeStep::kBlockWritten, Frame());
  EXPECT_EQ((Outcome{true, kOk, 1}), next->outcome);
  EXPECT_TRUE(qv::kernel::DmaSpace::Instance().TakeFaults().empty());
}

// Another thread's read that arrives while posted reads are being cancelled: once the board has taken the abort, a
// thread issues it and runs the DPCs of its acknowledge, and the cancel goes on once that read is posted or waits
// for the queues. The board must not be left holding a read whose buffer the driver has given back: the cancel
// either ends the read before the board has it, or the read stays posted with both and takes the next block.
TEST_F(KaiQueueTest, AReadArrivingAsPostedReadsAreCancelledIsHeldByTheBoardOnlyWhileThePostIsLive) {
  StartBoardBehindFront();
  Standby();
  PendingRead* cancelled = HeldRead(kBlock);
  PendingRead arriving;
  arriving.buffer.assign(kBlock, 0xEE);
  std::atomic<bool> issued{false};
  std::atomic<uint32_t> arrivingThread{0};
  std::jthread other;
  m_front->AfterHostCommand([&](ULONG command) {
    if (command != qv::driver::kHcvrAbort || other.joinable()) return;
    other = std::jthread([&] {
      arrivingThread.store(qv::sys::CurrentThreadId());
      EXPECT_TRUE(qv::sys::ReadFileEx(m_handle, arriving.buffer.data(), kBlock, &arriving.record.ov,
                                      PendingRead::Done));
      (void)m_kernel.RunDpcs();
      issued.store(true);
      // Its routine runs here when it ends; the test wakes this wait otherwise.
      (void)qv::sys::SleepEx(qv::sys::kInfinite, true);
    });
    EXPECT_TRUE(qv::test::WaitUntil([&] { return issued.load() || m_state->QueueLock.Waiters.load() > 0; }));
  });

  ASSERT_TRUE(qv::sys::CancelIo(m_handle));
  ASSERT_TRUE(qv::test::WaitUntil([&] { return issued.load(); }));
  m_front->AfterHostCommand(nullptr);
  EXPECT_FALSE(cancelled->outcome.done) << "a cancelled read's routine never runs";
  EXPECT_EQ(1u, Board().HeldReads()) << "the board took the arriving read after the abort";
  EXPECT_EQ(1u, m_state->NumSendBufAdr) << "so the driver keeps it posted";
  EXPECT_EQ(1u, PostQueueLength());
  EXPECT_EQ(1u, BusyReleaseEntries());

  Standby();  // the abort ended the last one
  EXPECT_EQ(EncodeStep::kBlockWritten, Frame());
  EXPECT_TRUE(qv::kernel::DmaSpace::Instance().TakeFaults().empty()) << "the block went into a live buffer";
  (void)qv::sys::PostCompletion(arrivingThread.load(), [] {});  // queued after the read's own routine
  other.join();
  EXPECT_EQ((Outcome{true, kOk, 1}), arriving.outcome);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
}

TEST_F(KaiQueueTest, ACancelledCommandHoldsItsSlotUntilItsLateAcknowledgeComes) {
  StartBoard(true);
  Board().SetFaults(HeldAcknowledges());
  OtherThread other;
  PendingControl* cancelled = nullptr;
  other.Run([&] { cancelled = Command(KAICTRL_GET_CONTROL, {}, 192); });
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });
  EXPECT_EQ((Outcome{true, kAborted, 0}), cancelled->Result());
  EXPECT_EQ(1u, CountEvents("CmdSendIrp canceled"));
  EXPECT_EQ(nullptr, m_state->CurrentIrp);
  EXPECT_EQ(TRUE, m_state->AckWaiting);

  // The next request waits for the cancelled command's acknowledge ...
  Board().SetFaults({});
  PendingControl* next = Command(KAICTRL_GET_INFORMATION, {}, 192);
  EXPECT_EQ(1u, Board().HeldAcknowledges());
  Advance(kAckTimeout / 2);
  ReleaseAcknowledges();
  // ... so that it was not taken for the next one's, nor is the cancelled command's timer.
  EXPECT_EQ((Outcome{true, kOk, 192}), next->Result());
  Advance(kAckTimeout);
  EXPECT_EQ(0u, CountEvents("ACK timeout"));
  EXPECT_EQ(0u, CountEvents("differ CMD in ACK"));
}

TEST_F(KaiQueueTest, ACancelledCommandWhoseAcknowledgeNeverComesFreesItsSlotAtItsTimeOut) {
  StartBoard();
  FaultKnobs drop;
  drop.dropAcks = 1;
  Board().SetFaults(drop);
  OtherThread other;
  other.Run([&] { (void)Command(KAICTRL_PUT_PARAMETER, std::vector<ULONG>(256, 0)); });
  Advance(kAckTimeout / 2);
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });
  PendingControl* next = Command(KAICTRL_GET_ID, {}, 8);
  EXPECT_FALSE(next->Result().done);

  Advance(kAckTimeout / 2 - 1);
  EXPECT_FALSE(next->Result().done);
  Advance(1);
  EXPECT_EQ((Outcome{true, kOk, 8}), next->Result());
  EXPECT_TRUE(Events().empty()) << "no request of its own timed out";
}

TEST_F(KaiQueueTest, CancellingAStalledCommandGivesUpItsPacketAndTheNextStarts) {
  StartBoard(true);
  FaultKnobs stall;
  stall.transmitStallAfterWords = 3;
  stall.transmitStallReads = qv::board::kStallUntilReleased;
  Board().SetFaults(stall);
  OtherThread other;
  PendingControl* stalled = nullptr;
  other.Run([&] { stalled = Command(KAICTRL_PUT_CONTROL, std::vector<ULONG>(48, 0)); });
  EXPECT_EQ(TRUE, m_state->SendStalled);
  PendingControl* next = Command(KAICTRL_GET_ID, {}, 8);
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });
  EXPECT_EQ((Outcome{true, kAborted, 0}), stalled->Result());
  EXPECT_EQ(FALSE, m_state->AckWaiting) << "no acknowledge will come for a packet never written";
  // The next command went at once and stalls in turn; the old packet's retry timer went with it.
  EXPECT_EQ(TRUE, m_state->SendStalled);
  EXPECT_FALSE(next->Result().done);
}

TEST_F(KaiQueueTest, ClosingTheDeviceEndsEveryRequestAndSetsThePostedReadCountToZero) {
  StartBoard(true);
  HeldRead(kBlock);
  HeldRead(kBlock);
  HeldRead(kBlock);  // waits: two are posted
  Board().SetFaults(HeldAcknowledges());
  PendingControl* current = Command(KAICTRL_GET_CONTROL, {}, 192);
  Command(KAICTRL_GET_ID, {}, 8);  // waits behind it

  Close();
  EXPECT_EQ((Outcome{true, kAborted, 0}), current->Result());
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, PostQueueLength());
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_EQ(FALSE, m_state->LiveDma.Busy);
  EXPECT_TRUE(IsListEmpty(&m_state->ReadQueue));
  EXPECT_TRUE(IsListEmpty(&m_state->NonReadQueue));
  EXPECT_EQ(nullptr, m_state->CurrentIrp);
  EXPECT_EQ(0u, Board().HeldReads());
  EXPECT_EQ(1u, CountEvents("Close action"));

  // The cancelled command's acknowledge is still awaited: the next open's first command waits for it.
  Board().SetFaults({});
  Open();
  PendingControl* after = Command(KAICTRL_GET_ID, {}, 8);
  EXPECT_FALSE(after->Result().done);
  ReleaseAcknowledges();
  EXPECT_EQ((Outcome{true, kOk, 8}), after->Result());
}

TEST_F(KaiQueueTest, CleanupEndsEveryRequestOfTheClosingFileSoThatQueuesAndCountsAgree) {
  StartBoard();
  PendingRead* first = HeldRead(kBlock);
  PendingRead* second = HeldRead(kBlock);
  PendingRead* waitingRead = HeldRead(kBlock);
  Board().SetFaults(HeldAcknowledges());
  PendingControl* current = Command(KAICTRL_GET_CONTROL, {}, 192);
  PendingControl* waitingControl = Command(KAICTRL_GET_ID, {}, 8);
  // What the dispatch routine does with the file's cleanup request, while the requests are still pending (the
  // I/O manager here cancels a handle's requests before its cleanup, so this is the only way to meet them there).
  PFILE_OBJECT file = IoGetCurrentIrpStackLocation(m_state->CurrentIrp)->FileObject;
  qv::driver::CleanupRequests(Device(0), file);
  RunCompletions();

  EXPECT_EQ((Outcome{true, kAborted, 0}), current->Result());
  EXPECT_EQ((Outcome{true, kAborted, 0}), waitingControl->Result());
  // Reads end with the operation aborted as well; their routines run with it.
  for (PendingRead* read : {first, second, waitingRead}) EXPECT_EQ((Outcome{true, kAborted, 0}), read->outcome);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, PostQueueLength());
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_TRUE(IsListEmpty(&m_state->ReadQueue));
  EXPECT_TRUE(IsListEmpty(&m_state->NonReadQueue));
  EXPECT_EQ(nullptr, m_state->CurrentIrp);
  EXPECT_EQ(TRUE, m_state->AckWaiting) << "the command in flight still holds the slot";
  EXPECT_EQ(0u, Board().HeldReads());
  ReleaseAcknowledges();
  EXPECT_EQ(FALSE, m_state->AckWaiting);
}

TEST_F(KaiQueueTest, AReadThatTheBoardRefusesEndsWithTheBoardsStatusAndItsMappingReleased) {
  StartBoard();
  FaultKnobs refuse;
  refuse.errorStatusCommands = 1;
  Board().SetFaults(refuse);
  PendingRead* read = HeldRead(kBlock);
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), read->outcome);
  EXPECT_EQ(0x10000u | qv::board::kBoardErrInjected, m_state->LastStatus.load());
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(FALSE, m_state->LiveDma.Busy);
  EXPECT_EQ(0u, BusyReleaseEntries());
}

// ---- The DMA list, word by word --------------------------------------------------------------------------------

std::vector<UCHAR> Pattern(size_t bytes) {
  std::vector<UCHAR> pattern(bytes);
  for (size_t i = 0; i < bytes; ++i) pattern[i] = static_cast<UCHAR>(i * 7 + i / 251);
  return pattern;
}

class KaiDmaListTest : public DeviceTest {};

TEST_F(KaiDmaListTest, AReadsListCoversItsBufferPageByPageUntilTheBlockHasArrived) {
  Start();
  PendingRead* read = Read(kMaxDmaBytes);
  const std::vector<ULONG> sent = m_board3.TakeSent();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(PacketHeader('A'), sent[0]);
  EXPECT_EQ(4 * (sent.size() - 2), sent[1]) << "the length word counts the data";
  EXPECT_EQ(kMaxDmaBytes, sent[2]) << "the total comes first";
  const std::vector<Segment> list = DeviceTest::ListOf(sent, 1);
  EXPECT_EQ(kMaxDmaBytes, std::accumulate(list.begin(), list.end(), ULONG{0},
                                          [](ULONG sum, const Segment& s) { return sum + s.length; }));
  EXPECT_LE(list.size(), qv::driver::kDmaSegments);
  for (size_t i = 1; i + 1 < list.size(); ++i) EXPECT_EQ(PAGE_SIZE, list[i].length) << i;
  EXPECT_EQ(TRUE, m_state->LiveDma.Busy);
  EXPECT_EQ(FALSE, m_state->LiveDma.WriteToDevice);

  const std::vector<UCHAR> block = Pattern(kMaxDmaBytes);
  EXPECT_TRUE(WriteThrough(list, block));
  EXPECT_EQ(block, read->buffer) << "every byte reached the caller's buffer through the list";

  // Posted, the read keeps its mapping for the board until its block is ready, and not a moment longer.
  Ack('A');
  EXPECT_EQ(FALSE, m_state->LiveDma.Busy);
  EXPECT_EQ(1u, BusyReleaseEntries());
  EXPECT_TRUE(WriteThrough(list, block));
  Flags(qv::driver::kHstrHf3);
  EXPECT_EQ((Outcome{true, kOk, 1}), read->outcome);
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_FALSE(WriteThrough(list, block)) << "the mapping ended with the read";
  EXPECT_FALSE(qv::kernel::DmaSpace::Instance().TakeFaults().empty());
}

}  // namespace
