// What the DPC does with the board's causes beyond acknowledges and blocks, against the board model: the DSP's
// failure (HF5) and its reset request (HF4), the resets that lose the board's reads, and the DMA timer's DPC.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "BoardDeviceTest.h"
#include "driver/KaiMessages.h"
#include "platform/board/BoardStatus.h"
#include "platform/kernel/DmaSpace.h"
#include "platform/kernel/Timer.h"

namespace {

using qv::board::FaultKnobs;
using qv::driver::testing::BoardDeviceTest;
using qv::driver::testing::CountEvents;
using qv::driver::testing::FindEvent;
using qv::driver::testing::Outcome;
using qv::driver::testing::PendingControl;
using qv::driver::testing::PendingRead;

constexpr uint32_t kOk = qv::sys::kErrorSuccess;
// STATUS_ADAPTER_HARDWARE_ERROR and STATUS_IO_DEVICE_ERROR as the caller learns them.
constexpr Outcome kHardwareError{true, qv::sys::kErrorGenFailure, 0};
constexpr size_t kBlock = 64 * 1024;

class KaiDpcTest : public BoardDeviceTest {
 protected:
  // Two reads posted with the board, and a command in flight whose acknowledge the board holds back.
  void Busy() {
    m_first = HeldRead(kBlock);
    m_second = HeldRead(kBlock);
    FaultKnobs hold;
    hold.ackDelayMs = 1;
    Board().SetFaults(hold);
    m_inFlight = Command(KAICTRL_GET_INFORMATION, {}, 192);
    Board().SetFaults({});
    ASSERT_EQ(2u, m_state->NumSendBufAdr);
  }

  PendingRead* m_first = nullptr;
  PendingRead* m_second = nullptr;
  PendingControl* m_inFlight = nullptr;
};

TEST_F(KaiDpcTest, TheDspsFailureEndsThePostedReadsWithAHardwareErrorAndGetErrorAsksForItsWord) {
  StartBoard();
  Busy();
  Board().RaiseFailure(0x1234);
  RunDpcs();
  EXPECT_EQ(kHardwareError, m_first->outcome);
  EXPECT_EQ(kHardwareError, m_second->outcome);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, PostQueueLength());
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_EQ(1u, m_state->DspError.load());
  EXPECT_EQ(qv::driver::kEventDspError, FindEvent("ErrorOccured").code) << "whatever the verbose flag says";

  // The command in flight stays current and ends with its acknowledge.
  EXPECT_NE(nullptr, m_state->CurrentIrp);
  ReleaseAcknowledges();
  EXPECT_EQ((Outcome{true, kOk, 192}), m_inFlight->Result());

  // The next error query asks the DSP ('E'), and marks its word as the board's.
  PendingControl* error = Command(KAICTRL_GET_ERROR, {}, 4);
  EXPECT_EQ((Outcome{true, kOk, 4}), error->Result());
  EXPECT_EQ(std::vector<ULONG>{0x11234}, error->OutWords());
  EXPECT_EQ(0x11234u, m_state->LastStatus.load());
  EXPECT_EQ(0u, m_state->DspError.load());
  // The one after answers from the last status word at once.
  PendingControl* again = Command(KAICTRL_GET_ERROR, {}, 4);
  EXPECT_EQ((Outcome{true, kOk, 4}), again->Result());
  EXPECT_EQ(std::vector<ULONG>{0x11234}, again->OutWords());
}

// The DSP fails as it writes a block (the fault knob), while the other read is posted: that read ends with the
// hardware error, no later block goes into the buffer the driver gave back, and the error query gives the failure's
// word, not a fault of a later write.
TEST_F(KaiDpcTest, AFailureEndsTheOtherPostedReadAndNoLaterBlockGoesIntoItsBuffer) {
  FaultKnobs fail;
  fail.failureAfterBlocks = 1;
  StartBoard(false, fail);
  ASSERT_EQ((Outcome{true, kOk, 0}), Command(KAICTRL_ACTION_STANDBY)->Result());
  m_first = HeldRead(kBlock);
  m_second = HeldRead(kBlock);
  EXPECT_EQ(qv::board::EncodeStep::kBlockWritten, Frame());
  EXPECT_EQ((Outcome{true, kOk, 1}), m_first->outcome);
  EXPECT_EQ(kHardwareError, m_second->outcome);
  EXPECT_EQ(0u, Board().HeldReads());

  EXPECT_EQ(qv::board::EncodeStep::kNoRead, Frame());
  EXPECT_TRUE(qv::kernel::DmaSpace::Instance().TakeFaults().empty());
  PendingControl* error = Command(KAICTRL_GET_ERROR, {}, 4);
  EXPECT_EQ((Outcome{true, kOk, 4}), error->Result());
  EXPECT_EQ(std::vector<ULONG>{0x10000u | qv::board::kBoardErrInjected}, error->OutWords());
}

// The DSP fails as it writes a block into the only posted read: no read is left for the failure to end, so the
// board answers the next read with the failure's word; once the error query has fetched it, reads are taken again.
TEST_F(KaiDpcTest, AFailureWithNoReadLeftPostedEndsTheNextRead) {
  FaultKnobs fail;
  fail.failureAfterBlocks = 1;
  StartBoard(false, fail);
  ASSERT_EQ((Outcome{true, kOk, 0}), Command(KAICTRL_ACTION_STANDBY)->Result());
  m_first = HeldRead(kBlock);
  EXPECT_EQ(qv::board::EncodeStep::kBlockWritten, Frame());
  EXPECT_EQ((Outcome{true, kOk, 1}), m_first->outcome);
  EXPECT_EQ(1u, m_state->DspError.load());

  m_second = HeldRead(kBlock);
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), m_second->outcome);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  PendingControl* error = Command(KAICTRL_GET_ERROR, {}, 4);
  EXPECT_EQ((Outcome{true, kOk, 4}), error->Result());
  EXPECT_EQ(std::vector<ULONG>{0x10000u | qv::board::kBoardErrInjected}, error->OutWords());

  PendingRead* next = HeldRead(kBlock);
  EXPECT_EQ(1u, Board().HeldReads());
  EXPECT_EQ(qv::board::EncodeStep::kBlockWritten, Frame());
  EXPECT_EQ((Outcome{true, kOk, 1}), next->outcome);
}

TEST_F(KaiDpcTest, TheStormGuardsResetIsLoggedAndEndsThePostedReadsWithAHardwareError) {
  StartBoard();
  Busy();
  Board().StartInterruptStorm(150);
  RunDpcs();
  EXPECT_EQ(1u, CountEvents("too many INT. DSP reset"));
  EXPECT_EQ(qv::driver::kEventHardware, FindEvent("too many INT. DSP reset").code);
  EXPECT_EQ(kHardwareError, m_first->outcome);
  EXPECT_EQ(kHardwareError, m_second->outcome);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, BusyReleaseEntries());
  EXPECT_EQ(0u, Board().HeldReads()) << "the reset made the board forget them";
}

// The four ways the DSP gets reset.
enum class ResetPath { kStormGuard, kHostFlag4, kRequestStaysUp, kResetControl };

class KaiResetTest : public KaiDpcTest, public ::testing::WithParamInterface<ResetPath> {
 protected:
  void Reset() {
    switch (GetParam()) {
      case ResetPath::kStormGuard:
        Board().StartInterruptStorm(150);
        break;
      case ResetPath::kHostFlag4:
        Board().RaiseResetRequest();
        break;
      case ResetPath::kRequestStaysUp:
        Board().StickInterruptLine();
        break;
      case ResetPath::kResetControl:
        EXPECT_EQ((Outcome{true, kOk, 0}), Control(KAICTRL_NMI_RESET)->Result());
        break;
    }
    RunDpcs();
  }
};

// Every reset makes the board forget the reads it held: the driver ends them with the hardware error, and the read
// that waited behind them is sent and held by the board.
TEST_P(KaiResetTest, EndsThePostedReadsAndStartsTheWaitingRead) {
  StartBoard();
  m_first = HeldRead(kBlock);
  m_second = HeldRead(kBlock);
  PendingRead* third = HeldRead(kBlock);
  ASSERT_EQ(2u, Board().HeldReads());
  ASSERT_FALSE(third->outcome.done);

  Reset();
  EXPECT_EQ(kHardwareError, m_first->outcome);
  EXPECT_EQ(kHardwareError, m_second->outcome);
  EXPECT_FALSE(third->outcome.done) << "posted with the board";
  EXPECT_EQ(1u, Board().HeldReads());
  EXPECT_EQ(1u, m_state->NumSendBufAdr);
  EXPECT_EQ(1u, PostQueueLength());
  EXPECT_EQ(1u, BusyReleaseEntries());
  EXPECT_EQ(nullptr, m_state->CurrentIrp);

  // The waiting read's command succeeded after the sweep; the driver's word for the ended reads is still theirs,
  // once: the owner of the reads asks for it from their completion.
  PendingControl* error = Command(KAICTRL_GET_ERROR, {}, 4);
  EXPECT_EQ((Outcome{true, kOk, 4}), error->Result());
  EXPECT_EQ(std::vector<ULONG>{static_cast<ULONG>(STATUS_ADAPTER_HARDWARE_ERROR)}, error->OutWords());
  EXPECT_EQ(std::vector<ULONG>{0}, Command(KAICTRL_GET_ERROR, {}, 4)->OutWords()) << "the last status again";
}

std::string ResetPathName(const ::testing::TestParamInfo<ResetPath>& info) {
  static const char* const kNames[] = {"StormGuard", "HostFlag4", "RequestStaysUp", "ResetControl"};
  return kNames[static_cast<int>(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Paths, KaiResetTest,
                         ::testing::Values(ResetPath::kStormGuard, ResetPath::kHostFlag4, ResetPath::kRequestStaysUp,
                                           ResetPath::kResetControl),
                         ResetPathName);

TEST_F(KaiDpcTest, AResetRequestResetsTheDsp) {
  StartBoard(true);
  ASSERT_EQ((Outcome{true, kOk, 0}), Command(KAICTRL_DL_WAKEUP)->Result());
  EXPECT_TRUE(Board().DownloadAwake());
  Board().RaiseResetRequest();
  RunDpcs();
  EXPECT_FALSE(Board().DownloadAwake()) << "the NMI reset puts the download path to sleep";
  EXPECT_EQ(qv::driver::kEventDspError, FindEvent("HF4 on!").code);
}

TEST_F(KaiDpcTest, TheDmaTimersDpcEndsThePostedReadsWithAnIoDeviceError) {
  StartBoard();
  m_first = HeldRead(kBlock);
  m_second = HeldRead(kBlock);
  // Nothing arms this timer in the driver; armed here, its DPC does what it would.
  LARGE_INTEGER due;
  due.QuadPart = -1;
  (void)KeSetTimer(&m_state->DmaTimer, due, &m_state->DmaTimerDpc);
  Advance(1);
  EXPECT_EQ(kHardwareError, m_first->outcome);
  EXPECT_EQ(kHardwareError, m_second->outcome);
  EXPECT_EQ(static_cast<ULONG>(STATUS_IO_DEVICE_ERROR), m_state->LastStatus.load());
  EXPECT_EQ(qv::driver::kEventTimeout, FindEvent("DMA timeout").code);
  EXPECT_EQ(0u, m_state->NumSendBufAdr);
  EXPECT_EQ(0u, BusyReleaseEntries());
}

}  // namespace
