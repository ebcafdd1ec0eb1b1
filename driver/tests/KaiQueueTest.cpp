// Requests through the queues: which start at once and which wait, what a transfer's DMA list gives the board,
// posted reads, cancellation of waiting, current and posted requests, and closing the device.

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

#include "DeviceTest.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"
#include "driver/KaiQueue.h"

namespace {

using qv::driver::kAckTimeout;
using qv::driver::kHcvrAbort;
using qv::driver::kHstrHf3;
using qv::driver::kMaxDmaBytes;
using qv::driver::PacketHeader;
using qv::driver::testing::CountEvents;
using qv::driver::testing::DeviceTest;
using qv::driver::testing::EventTexts;
using qv::driver::testing::OtherThread;
using qv::driver::testing::Outcome;
using qv::driver::testing::RegisterWrite;
using qv::driver::testing::Segment;

constexpr uint32_t kOk = qv::sys::kErrorSuccess;
constexpr uint32_t kAborted = qv::sys::kErrorOperationAborted;

std::vector<UCHAR> Pattern(size_t bytes) {
  std::vector<UCHAR> pattern(bytes);
  for (size_t i = 0; i < bytes; ++i) pattern[i] = static_cast<UCHAR>(i * 7 + i / 251);
  return pattern;
}

ULONG Total(const std::vector<Segment>& list) {
  return std::accumulate(list.begin(), list.end(), ULONG{0},
                         [](ULONG sum, const Segment& s) { return sum + s.length; });
}

class KaiQueueTest : public DeviceTest {
 protected:
  // Writes of the abort host command since the last call.
  size_t Aborts() {
    size_t n = 0;
    for (const RegisterWrite& w : m_board3.TakeWrites()) n += w == RegisterWrite{qv::driver::kHcvr, kHcvrAbort};
    return n;
  }
};

TEST_F(KaiQueueTest, AReadOfNothingEndsAtOnceAndOneAboveTheLimitIsRefused) {
  Start();
  struct Case {
    const char* name;
    size_t bytes;
    bool done;
    uint32_t error;
  };
  const Case cases[] = {
      {"0 bytes", 0, true, kOk},
      {"0x66001 bytes", kMaxDmaBytes + 1, true, qv::sys::kErrorInvalidParameter},
      {"0x66000 bytes", kMaxDmaBytes, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto* read = Read(c.bytes);
    EXPECT_EQ(c.done, read->outcome.done);
    EXPECT_EQ(c.error, read->outcome.error);
    EXPECT_EQ(0u, read->outcome.bytes);
    EXPECT_EQ(c.done, m_board3.TakeSent().empty()) << "only a read the board can take is sent";
  }
}

TEST_F(KaiQueueTest, AReadsDmaListCoversItsBufferPageByPageAndTheBoardFillsItThroughIt) {
  Start();
  auto* read = Read(kMaxDmaBytes);
  const std::vector<ULONG> sent = m_board3.TakeSent();
  ASSERT_GE(sent.size(), 5u);
  EXPECT_EQ(PacketHeader('A'), sent[0]);
  EXPECT_EQ(4 * (sent.size() - 2), sent[1]) << "the length word counts the data";
  EXPECT_EQ(kMaxDmaBytes, sent[2]) << "the total comes first";
  const std::vector<Segment> list = DeviceTest::ListOf(sent, 1);
  EXPECT_EQ(kMaxDmaBytes, Total(list));
  EXPECT_LE(list.size(), qv::driver::kDmaSegments);
  for (size_t i = 1; i + 1 < list.size(); ++i) EXPECT_EQ(PAGE_SIZE, list[i].length) << i;
  EXPECT_EQ(TRUE, m_state->LiveDma.Busy);
  EXPECT_EQ(FALSE, m_state->LiveDma.WriteToDevice);

  const std::vector<UCHAR> block = Pattern(kMaxDmaBytes);
  EXPECT_TRUE(WriteThrough(list, block));
  EXPECT_EQ(block, read->buffer) << "every byte reached the caller's buffer through the list";

  // Acknowledged, the read is posted: the mapping lives on for the board until the block is ready.
  Ack('A');
  EXPECT_FALSE(read->outcome.done);
  EXPECT_EQ(1u, m_state->NumSendBufAdr);
  EXPECT_EQ(1u, PostQueueLength());
  EXPECT_EQ(1u, BusyReleaseEntries());
  EXPECT_EQ(FALSE, m_state->LiveDma.Busy);
  EXPECT_TRUE(WriteThrough(list, block));

  Flags(kHstrHf3);
  EXPECT_TRUE(read->outcome.done);
  EXPECT_EQ(kOk, read->outcome.error);
  EXPECT_EQ(1u, read->outcome.bytes) << "the sizes travel in the block header";
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_FALSE(WriteThrough(list, block)) << "the mapping ended with the read";
  EXPECT_FALSE(qv::kernel::DmaSpace::Instance().TakeFaults().empty());
}

TEST_F(KaiQueueTest, AThirdReadWaitsForOneOfTwoPostedWhileADeviceControlStillStarts) {
  Start();
  auto* first = PostedRead(4096);
  auto* second = PostedRead(4096);
  EXPECT_EQ(2u, m_state->NumSendBufAdr);

  auto* third = Read(4096);
  EXPECT_TRUE(m_board3.TakeSent().empty()) << "the board holds two reads already";
  auto* control = Control(KAICTRL_GET_CONTROL, {}, 192);
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('c'), 0}), m_board3.TakeSent());

  // The first block frees a place, but the control's command is in flight: the read waits for its end.
  Flags(kHstrHf3);
  EXPECT_TRUE(first->outcome.done);
  EXPECT_FALSE(second->outcome.done);
  EXPECT_EQ(1u, m_state->NumSendBufAdr);
  EXPECT_TRUE(m_board3.TakeSent().empty());

  Ack('c', 0, std::vector<ULONG>(48, 9));
  EXPECT_EQ((Outcome{true, kOk, 192}), control->Result());
  const std::vector<ULONG> sent = m_board3.TakeSent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(PacketHeader('A'), sent[0]) << "the waiting read went next";
  Ack('A');
  EXPECT_EQ(2u, m_state->NumSendBufAdr);

  // The blocks end the reads in the order they were posted.
  Flags(kHstrHf3);
  EXPECT_TRUE(second->outcome.done);
  EXPECT_FALSE(third->outcome.done);
  Flags(kHstrHf3);
  EXPECT_EQ((Outcome{true, kOk, 1}), third->outcome);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
}

TEST_F(KaiQueueTest, ReadsGoBeforeWaitingControlsWhileFewerThanTwoArePosted) {
  Start();
  auto* control = Control(KAICTRL_GET_INFORMATION, {}, 192);
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('i'), 0}), m_board3.TakeSent());
  auto* waitingControl = Control(KAICTRL_GET_ID, {}, 8);
  auto* read = Read(512);
  EXPECT_TRUE(m_board3.TakeSent().empty());

  Ack('i', 0, std::vector<ULONG>(48, 1));
  EXPECT_TRUE(control->Result().done);
  const std::vector<ULONG> sent = m_board3.TakeSent();
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(PacketHeader('A'), sent[0]) << "the read came later but goes first";
  Ack('A');
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('I'), 0}), m_board3.TakeSent());
  Ack('I', 0, {0x12345, 7});
  EXPECT_EQ((Outcome{true, kOk, 8}), waitingControl->Result());
  EXPECT_FALSE(read->outcome.done);
}

TEST_F(KaiQueueTest, CancellingAWaitingControlEndsItAloneAndLeavesThePostedReads) {
  Start(true);
  PostedRead(4096);
  PostedRead(4096);
  auto* current = Control(KAICTRL_GET_CONTROL, {}, 192);
  m_board3.TakeSent();

  OtherThread other;
  qv::driver::testing::PendingControl* waiting = nullptr;
  other.Run([&] { waiting = Control(KAICTRL_GET_INFORMATION, {}, 192); });
  EXPECT_FALSE(waiting->Result().done);
  qv::kernel::ErrorLog::Instance().Clear();
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });

  EXPECT_EQ((Outcome{true, kAborted, 0}), waiting->Result());
  EXPECT_EQ((std::vector<std::string>{"into CancelIo", "nonRead Queue canceled"}), EventTexts());
  EXPECT_EQ(0u, Aborts());
  EXPECT_EQ(2u, m_state->NumSendBufAdr);
  EXPECT_EQ(2u, PostQueueLength());
  EXPECT_FALSE(current->Result().done);
  EXPECT_TRUE(IsListEmpty(&m_state->NonReadQueue));
  Ack('c', 0, std::vector<ULONG>(48, 2));
  EXPECT_TRUE(m_board3.TakeSent().empty()) << "nothing else waits";
  EXPECT_EQ((Outcome{true, kOk, 192}), current->Result());
}

TEST_F(KaiQueueTest, CancellingAPostedReadAbortsTheEncodeAndEndsBothPostedReads) {
  Start(true);
  auto* first = PostedRead(8192);
  const std::vector<Segment> firstList = m_lastList;
  auto* second = PostedRead(8192);
  const std::vector<Segment> secondList = m_lastList;
  m_board3.TakeWrites();
  qv::kernel::ErrorLog::Instance().Clear();

  // Only the first is cancelled from its own thread; its cancel routine ends the second as well.
  ASSERT_TRUE(qv::sys::CancelIo(m_handle));
  EXPECT_EQ(1u, CountEvents("into Cancel_ReadDmaWait"));
  EXPECT_EQ(2u, CountEvents("IRP complete by Cancel_ReadDmaWait"));
  EXPECT_EQ(1u, CountEvents("Cancel_ReadDmaWait: AllQueue-Cleared"));
  EXPECT_EQ(1u, Aborts());
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, PostQueueLength());
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_FALSE(WriteThrough(firstList, Pattern(16))) << "the board can no longer reach the buffers";
  EXPECT_FALSE(WriteThrough(secondList, Pattern(16)));
  (void)qv::kernel::DmaSpace::Instance().TakeFaults();
  RunCompletions();
  EXPECT_FALSE(first->outcome.done) << "a cancelled read's routine never runs";
  EXPECT_FALSE(second->outcome.done);

  // A block that comes after all is ignored; reads start afresh.
  Flags(kHstrHf3);
  EXPECT_EQ(1u, CountEvents("Deferred StreamReady. Ignored"));
  PostedRead(512);
  EXPECT_EQ(1u, m_state->NumSendBufAdr);
}

TEST_F(KaiQueueTest, ACancelledCommandHoldsItsSlotUntilItsAcknowledgeComes) {
  Start(true);
  OtherThread other;
  qv::driver::testing::PendingControl* cancelled = nullptr;
  other.Run([&] { cancelled = Control(KAICTRL_GET_CONTROL, {}, 192); });
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('c'), 0}), m_board3.TakeSent());
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });
  EXPECT_EQ((Outcome{true, kAborted, 0}), cancelled->Result());
  EXPECT_EQ(1u, CountEvents("CmdSendIrp canceled"));
  EXPECT_EQ(nullptr, m_state->CurrentIrp);
  EXPECT_EQ(TRUE, m_state->AckWaiting);

  // The next request waits for the cancelled command's acknowledge ...
  auto* next = Control(KAICTRL_GET_INFORMATION, {}, 192);
  EXPECT_TRUE(m_board3.TakeSent().empty());
  Advance(kAckTimeout / 2);
  Ack('c', 0, std::vector<ULONG>(48, 3));
  EXPECT_EQ(0u, m_board3.ReceiveWaiting()) << "read and dropped";
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('i'), 0}), m_board3.TakeSent());
  EXPECT_FALSE(next->Result().done);

  // ... so that it is not taken for the next one's, nor is the cancelled command's timer.
  Advance(kAckTimeout / 2);
  EXPECT_FALSE(next->Result().done);
  Ack('i', 0, std::vector<ULONG>(48, 4));
  EXPECT_EQ((Outcome{true, kOk, 192}), next->Result());
  EXPECT_EQ(std::vector<ULONG>(48, 4), next->OutWords());
}

TEST_F(KaiQueueTest, ACancelledCommandWhoseAcknowledgeNeverComesFreesItsSlotAtItsTimeOut) {
  Start();
  OtherThread other;
  other.Run([&] { (void)Control(KAICTRL_PUT_PARAMETER, std::vector<ULONG>(256, 1)); });
  m_board3.TakeSent();
  Advance(kAckTimeout / 2);
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });
  auto* next = Control(KAICTRL_GET_ID, {}, 8);
  EXPECT_TRUE(m_board3.TakeSent().empty());

  Advance(kAckTimeout / 2 - 1);
  EXPECT_TRUE(m_board3.TakeSent().empty());
  Advance(1);
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('I'), 0}), m_board3.TakeSent());
  EXPECT_TRUE(qv::driver::testing::Events().empty()) << "no request of its own timed out";
  Ack('I', 0, {1, 2});
  EXPECT_EQ((Outcome{true, kOk, 8}), next->Result());
}

TEST_F(KaiQueueTest, CancellingAStalledCommandGivesUpItsPacketAndTheNextStarts) {
  Start(true);
  m_board3.SetTransmitRoom(3);
  OtherThread other;
  qv::driver::testing::PendingControl* stalled = nullptr;
  other.Run([&] { stalled = Control(KAICTRL_PUT_CONTROL, std::vector<ULONG>(48, 5)); });
  EXPECT_EQ(3u, m_board3.TakeSent().size());
  EXPECT_EQ(TRUE, m_state->SendStalled);
  auto* next = Control(KAICTRL_GET_ID, {}, 8);
  m_board3.SetTransmitRoom(std::nullopt);
  other.Run([&] { EXPECT_TRUE(qv::sys::CancelIo(m_handle)); });
  EXPECT_EQ((Outcome{true, kAborted, 0}), stalled->Result());
  // The next command went at once, right after the given-up packet's words.
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('I'), 0}), m_board3.TakeSent());
  Advance(qv::driver::kFifoRetryDelay);
  EXPECT_TRUE(m_board3.TakeSent().empty()) << "the retry timer went with the packet";
  Ack('I', 0, {1, 2});
  EXPECT_EQ((Outcome{true, kOk, 8}), next->Result());
}

TEST_F(KaiQueueTest, ClosingTheDeviceEndsEveryRequestAndSetsThePostedReadCountToZero) {
  Start(true);
  PostedRead(4096);
  PostedRead(4096);
  Read(4096);  // waits: two are posted
  auto* current = Control(KAICTRL_GET_CONTROL, {}, 192);
  Control(KAICTRL_GET_ID, {}, 8);  // waits behind it
  m_board3.TakeSent();
  m_board3.TakeWrites();

  Close();
  EXPECT_EQ((Outcome{true, kAborted, 0}), current->Result());
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, PostQueueLength());
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_EQ(FALSE, m_state->LiveDma.Busy);
  EXPECT_TRUE(IsListEmpty(&m_state->ReadQueue));
  EXPECT_TRUE(IsListEmpty(&m_state->NonReadQueue));
  EXPECT_EQ(nullptr, m_state->CurrentIrp);
  EXPECT_EQ(1u, Aborts());
  EXPECT_EQ(1u, CountEvents("Close action"));

  // The cancelled command's acknowledge is still awaited: the next open's first command waits for it.
  Open();
  auto* after = Control(KAICTRL_GET_ID, {}, 8);
  EXPECT_TRUE(m_board3.TakeSent().empty());
  Ack('c', 0, std::vector<ULONG>(48, 1));
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('I'), 0}), m_board3.TakeSent());
  Ack('I', 0, {3, 4});
  EXPECT_EQ((Outcome{true, kOk, 8}), after->Result());
}

TEST_F(KaiQueueTest, AReadThatTheBoardRefusesEndsWithItsMappingReleased) {
  Start();
  auto* read = Read(4096);
  const std::vector<Segment> list = DeviceTest::ListOf(m_board3.TakeSent(), 1);
  Ack('A', 7);
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), read->outcome);
  EXPECT_EQ(0x10007u, m_state->LastStatus.load());
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(FALSE, m_state->LiveDma.Busy);
  EXPECT_FALSE(WriteThrough(list, Pattern(16)));
  (void)qv::kernel::DmaSpace::Instance().TakeFaults();
}

}  // namespace
