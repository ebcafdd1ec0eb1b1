// The board's interrupt through its connected line: what the service routine reads and writes, how it guards
// against foreign interrupts, storms and a request that stays up, and what the DPC reports of it.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DriverTest.h"
#include "driver/KaiIsr.h"
#include "driver/KaiMessages.h"
#include "platform/kernel/Interrupt.h"

namespace {

using qv::driver::kHctr;
using qv::driver::kHcvr;
using qv::driver::kHcvrInterruptDone;
using qv::driver::kHcvrInterruptTaken;
using qv::driver::kHcvrNmiReset;
using qv::driver::testing::CountEvents;
using qv::driver::testing::DriverTest;
using qv::driver::testing::Events;
using qv::driver::testing::EventTexts;
using qv::driver::testing::FindEvent;
using qv::driver::testing::RegisterWrite;

// What the service routine writes for an interrupt whose request drops in time.
std::vector<RegisterWrite> Quieted(ULONG hctr) {
  return {{kHcvr, kHcvrInterruptTaken}, {kHctr, hctr}, {kHcvr, kHcvrInterruptDone}};
}

class KaiIsrTest : public DriverTest {
 protected:
  void Start(bool verbose) {
    if (verbose) EnableDebugLog();
    Plug(m_bus0, 3, m_board3);
    ASSERT_EQ(STATUS_SUCCESS, Load());
    m_state = State(0);
    m_board3.TakeWrites();
    qv::kernel::ErrorLog::Instance().Clear();
  }

  // The cause bits 2, 3 and 5 the DPC reported, one triple per cause.
  static std::vector<std::vector<UCHAR>> ReportedCauses() {
    std::vector<std::vector<UCHAR>> causes;
    for (const auto& event : Events()) {
      if (event.text == "DpcForIsr:IntCause") causes.push_back(event.dump);
    }
    return causes;
  }

  PKAI_DEVICE_STATE m_state = nullptr;
};

TEST_F(KaiIsrTest, QuietsTheBoardAndHandsTheHostFlagsBackInOrder) {
  Start(true);
  struct Case {
    const char* name;
    std::vector<ULONG> reads;
    ULONG rest;
    ULONG hctr;
    std::vector<UCHAR> cause;  // bits 2, 3, 5
  };
  const Case cases[] = {
      {"block ready", {0x48, 0x48}, 0x08, 0x08, {0, 1, 0}},
      {"every host flag", {0x78, 0x78}, 0x38, 0x38, {0, 1, 1}},
      {"acknowledge waiting", {0x44, 0x44}, 0x04, 0x00, {1, 0, 0}},
      {"other bits are no flags", {0xCA, 0xCA}, 0x8A, 0x08, {0, 1, 0}},
      {"the request drops after a while", {0x68, 0x68, 0x68, 0x68}, 0x28, 0x28, {0, 1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    m_board3.Interrupt(c.reads, c.rest);
    EXPECT_EQ(Quieted(c.hctr), m_board3.TakeWrites());
    EXPECT_EQ(1u, m_kernel.RunDpcs());
    EXPECT_EQ(std::vector<std::vector<UCHAR>>{c.cause}, ReportedCauses());
    // A cause with host flag 4 has the DPC reset the DSP.
    EXPECT_EQ((c.hctr & qv::driver::kHstrHf4) != 0 ? 1u : 0u, m_board3.TakeWrites().size());
    // The end of the acknowledge read, which the command protocol does.
    m_state->AckReading.store(0);
  }
}

struct ForeignDevice {
  int runs = 0;
  bool requesting = false;
};

BOOLEAN ForeignIsr(PKINTERRUPT, PVOID context) {
  auto* foreign = static_cast<ForeignDevice*>(context);
  ++foreign->runs;
  if (!foreign->requesting) return FALSE;
  foreign->requesting = false;
  return TRUE;
}

TEST_F(KaiIsrTest, AForeignInterruptOnTheSharedLineLeavesTheAcknowledgeAlone) {
  Start(true);
  // Another device on the board's line: the driver connected it shared.
  ForeignDevice foreign;
  KSPIN_LOCK lock{};
  PKINTERRUPT interrupt = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, IoConnectInterrupt(&interrupt, ForeignIsr, &foreign, &lock, m_board3.Line().Vector(),
                                               m_state->Irql, m_state->Irql, LevelSensitive, TRUE, 1, FALSE));

  // The board has a word waiting but does not request the interrupt.
  foreign.requesting = true;
  m_board3.QueueReceive({0x74637474});
  m_board3.Interrupt({0x04, 0x04}, 0);
  EXPECT_EQ(1, foreign.runs);
  EXPECT_TRUE(m_board3.TakeWrites().empty());
  EXPECT_EQ(0, m_state->AckReading.load());
  EXPECT_EQ(0u, m_kernel.RunDpcs());

  // The board's own interrupt for that word is an acknowledge.
  m_board3.Interrupt({0x44, 0x44}, 0);
  EXPECT_EQ(1, foreign.runs) << "the board's routine claimed it first";
  EXPECT_EQ(Quieted(0x00), m_board3.TakeWrites());
  EXPECT_EQ(1, m_state->AckReading.load());

  // Until that acknowledge has been read, receive data are its words: the cause keeps only the flags.
  m_board3.Interrupt({0x4C, 0x4C}, 0);
  EXPECT_EQ(Quieted(0x08), m_board3.TakeWrites());
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ((std::vector<std::vector<UCHAR>>{{1, 0, 0}, {0, 1, 0}}), ReportedCauses());
  // No command waited for it: it was read as a stray one, which ended the read.
  EXPECT_EQ(1u, CountEvents("AckVacant"));
  EXPECT_EQ(0u, m_board3.ReceiveWaiting());
  EXPECT_EQ(0, m_state->AckReading.load());

  IoDisconnectInterrupt(interrupt);
}

TEST_F(KaiIsrTest, TheStatusIsTakenWhenTwoReadsAgreeAndAnUnsettledOneIsReported) {
  Start(false);
  m_board3.Interrupt({0x48, 0x48}, 0x08);
  EXPECT_EQ(Quieted(0x08), m_board3.TakeWrites());
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_TRUE(Events().empty());

  m_board3.Interrupt({0x48, 0x68, 0x48, 0x48}, 0x08);
  EXPECT_EQ(Quieted(0x08), m_board3.TakeWrites());
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ((std::vector<std::string>{"read HSTR over twice"}), EventTexts()) << "whatever the verbose flag says";
  EXPECT_EQ(qv::driver::kEventWarning, Events()[0].code);

  // A status that never settles: the last of 5,001 reads is the cause.
  std::vector<ULONG> flapping;
  for (ULONG i = 0; i <= qv::driver::kStableStatusReads; ++i) flapping.push_back(i % 2 == 0 ? 0x48 : 0x68);
  const size_t readsBefore = m_board3.StatusReads();
  m_board3.Interrupt(flapping, 0x08);
  EXPECT_EQ(1 + qv::driver::kStableStatusReads + 1, m_board3.StatusReads() - readsBefore) << "and one for the drop";
  EXPECT_EQ(Quieted(0x08), m_board3.TakeWrites());
}

TEST_F(KaiIsrTest, TheHundredAndFirstInterruptBeforeTheDpcResetsTheDsp) {
  Start(false);
  for (ULONG i = 1; i <= qv::driver::kInterruptStormLimit; ++i) {
    m_board3.Interrupt({0x48, 0x48}, 0x08);
    ASSERT_EQ(Quieted(0x08), m_board3.TakeWrites()) << i;
  }
  m_board3.Interrupt({0x48, 0x48}, 0x08);
  EXPECT_EQ((std::vector<RegisterWrite>{{kHcvr, kHcvrInterruptTaken}, {kHcvr, kHcvrNmiReset}}),
            m_board3.TakeWrites());
  // The count starts again.
  m_board3.Interrupt({0x48, 0x48}, 0x08);
  EXPECT_EQ(Quieted(0x08), m_board3.TakeWrites());

  // The DPC also starts it again.
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(0u, m_state->IsrCount.load());
  for (ULONG i = 1; i <= qv::driver::kInterruptStormLimit; ++i) {
    m_board3.Interrupt({0x48, 0x48}, 0x08);
    ASSERT_EQ(Quieted(0x08), m_board3.TakeWrites()) << i;
  }
}

TEST_F(KaiIsrTest, ThePoolHoldsThirtyTwoCausesAndALostOneIsReported) {
  Start(true);
  for (ULONG i = 0; i < qv::driver::kIntCauseEntries + 1; ++i) m_board3.Interrupt({0x48, 0x48}, 0x08);
  EXPECT_EQ(nullptr, AllocIntCauseQueue(m_state));
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  const auto lack = FindEvent("Lack of IntCauseQueueEntry");
  EXPECT_EQ(qv::driver::kEventInternal, lack.code);
  EXPECT_EQ(1u, CountEvents("Lack of IntCauseQueueEntry"));
  EXPECT_EQ(qv::driver::kIntCauseEntries, ReportedCauses().size());

  // The DPC gave every entry back.
  qv::kernel::ErrorLog::Instance().Clear();
  for (ULONG i = 0; i < qv::driver::kIntCauseEntries; ++i) m_board3.Interrupt({0x48, 0x48}, 0x08);
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(0u, CountEvents("Lack of IntCauseQueueEntry"));
  EXPECT_EQ(qv::driver::kIntCauseEntries, ReportedCauses().size());
}

class KaiIsrClearTest : public KaiIsrTest, public testing::WithParamInterface<bool> {};

TEST_P(KaiIsrClearTest, ARequestThatStaysUpResetsTheDspAndIsReportedWhenVerbose) {
  const bool verbose = GetParam();
  Start(verbose);
  const size_t readsBefore = m_board3.StatusReads();
  m_board3.Interrupt({0x48, 0x48}, 0x48);
  EXPECT_EQ(2 + qv::driver::kRequestDropPolls, m_board3.StatusReads() - readsBefore);
  EXPECT_EQ((std::vector<RegisterWrite>{{kHcvr, kHcvrInterruptTaken},
                                        {kHctr, 0x08},
                                        {kHcvr, kHcvrInterruptDone},
                                        {kHcvr, kHcvrNmiReset}}),
            m_board3.TakeWrites());
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(verbose ? 1u : 0u, CountEvents("clearINT is too late"));
  if (verbose) {
    EXPECT_EQ(qv::driver::kEventWarning, FindEvent("clearINT is too late").code);
  }
}

INSTANTIATE_TEST_SUITE_P(Verbose, KaiIsrClearTest, testing::Bool());

TEST_F(KaiIsrTest, TheDpcReportsEachCauseInOrderAndResetsTheDspOnHostFlagFour) {
  Start(true);
  for (ULONG cause : {0x48u, 0x60u, 0x44u, 0x50u, 0x40u}) m_board3.Interrupt({cause, cause}, cause & ~0x40u);
  m_board3.TakeWrites();
  EXPECT_EQ(5u, m_state->IsrCount.load());

  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ(0u, m_state->IsrCount.load());
  EXPECT_EQ((std::vector<RegisterWrite>{{kHcvr, kHcvrNmiReset}}), m_board3.TakeWrites());
  const std::vector<std::string> expected = {
      // Block ready with no read posted.
      "DpcForIsr:IntCause", "Deferred StreamReady. Ignored",
      // The DSP failed.
      "DpcForIsr:IntCause", "ErrorOccured", "ClearAllQueue: Nothing-Cleared",
      // An acknowledge that no command waits for.
      "DpcForIsr:IntCause", "catch improperACK. Read Vacant", "AckVacant",
      // A reset request, which is no cause the DPC reports.
      "DpcForIsr:IntCause", "INT without Cause", "ClearAllQueue: Nothing-Cleared", "HF4 on!",
      "DpcForIsr:IntCause", "INT without Cause",
  };
  EXPECT_EQ(expected, EventTexts());
  EXPECT_EQ((std::vector<std::vector<UCHAR>>{{0, 1, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 0}, {0, 0, 0}}),
            ReportedCauses());
  EXPECT_EQ(qv::driver::kEventDpcForIsr, FindEvent("DpcForIsr:IntCause").code);
  EXPECT_EQ(qv::driver::kEventIntWithoutCause, FindEvent("INT without Cause").code);
  EXPECT_EQ(qv::driver::kEventDspError, FindEvent("HF4 on!").code);
}

TEST_F(KaiIsrTest, WithoutTheVerboseFlagTheDpcResetsOnHostFlagFourWithoutAWord) {
  Start(false);
  m_board3.Interrupt({0x50, 0x50}, 0x10);
  m_board3.TakeWrites();
  EXPECT_EQ(1u, m_kernel.RunDpcs());
  EXPECT_EQ((std::vector<RegisterWrite>{{kHcvr, kHcvrNmiReset}}), m_board3.TakeWrites());
  EXPECT_EQ(std::vector<std::string>{}, EventTexts());
}

TEST_F(KaiIsrTest, UnloadTakesBackTheDpcThatAnInterruptQueued) {
  Start(true);
  m_board3.Interrupt({0x48, 0x48}, 0x08);
  ASSERT_EQ(TRUE, m_state->DpcForIsr.Inserted);
  qv::kernel::ErrorLog::Instance().Clear();
  Unload();
  EXPECT_EQ(0u, m_kernel.RunDpcs()) << "no DPC of the deleted device is left to run";
  EXPECT_EQ(0u, CountEvents("DpcForIsr:IntCause"));
}

}  // namespace
