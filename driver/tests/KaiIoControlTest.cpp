// The device controls end to end, against the board model: the checks before anything is queued and their
// events, the immediate controls (registers and PCI configuration, at once, also while a command is in flight),
// the command record, the error word, the device-state snapshot, and the results of the DMA controls.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "BoardDeviceTest.h"
#include "driver/KaiDeviceSnapshot.h"
#include "driver/KaiMessages.h"
#include "driver/KaiProtocol.h"
#include "driver/KaiStartup.h"
#include "platform/kernel/HalBus.h"

namespace {

using qv::board::FaultKnobs;
using qv::driver::testing::BoardDeviceTest;
using qv::driver::testing::CountEvents;
using qv::driver::testing::DumpOf;
using qv::driver::testing::Events;
using qv::driver::testing::FindEvent;
using qv::driver::testing::Outcome;
using qv::driver::testing::PendingControl;

constexpr uint32_t kOk = qv::sys::kErrorSuccess;
constexpr uint32_t kInvalid = qv::sys::kErrorInvalidParameter;

std::vector<UCHAR> Bytes(const std::vector<ULONG>& words) { return qv::driver::testing::DumpOfWords(words); }

class KaiIoControlTest : public BoardDeviceTest {
 protected:
  // The board's counter `number` (letter 'f'): 3 is the video bytes it has taken.
  ULONG Counter(ULONG number) {
    PendingControl* counter = Command(KAICTRL_CMD_f, {number}, 4);
    EXPECT_EQ((Outcome{true, kOk, 4}), counter->Result());
    return counter->OutWords().at(0);
  }
  ULONG ConfigDword(ULONG offset) {
    ULONG value = 0;
    (void)HalGetBusDataByOffset(PCIConfiguration, 0, m_state->SlotNumber, &value, offset, sizeof value);
    return value;
  }
};

class KaiIoControlCheckTest : public KaiIoControlTest, public testing::WithParamInterface<bool> {};

TEST_P(KaiIoControlCheckTest, ARefusedControlReachesNoBoardAndIsLoggedOnlyWhenVerbose) {
  const bool verbose = GetParam();
  StartBoard(verbose);
  const ULONG words = qv::driver::kEventError;
  struct Case {
    const char* name;
    ULONG code;
    std::vector<UCHAR> in;
    size_t out;
    const char* event;  // null: none
    ULONG eventCode;
    ULONG dump;
  };
  const Case cases[] = {
      {"error with input", KAICTRL_GET_ERROR, Bytes({0}), 4, "IoControl/InSize NOT 0.", qv::driver::kEventWarning,
       4},
      {"error into 3 bytes", KAICTRL_GET_ERROR, {}, 3, "IoControl/InSize NOT 0.", qv::driver::kEventWarning, 0},
      {"version into 24 bytes", KAICTRL_GET_VERSION, {}, 24, "IoControl/GetVersion/Invalid ParaSize", words, 24},
      {"video of 0x66001 bytes", KAICTRL_PUT_VIDEO, {}, 0x66001, "too large buffer size", words, 0x66001},
      {"memory write without data", KAICTRL_MEMWRITE, Bytes({'p', 0}), 0, "IoControl/MEMWRITE/Invalid ParaSize",
       words, 0},
      {"parameters of 1023 bytes", KAICTRL_PUT_PARAMETER, std::vector<UCHAR>(1023), 0,
       "IoControl/InSize should be multiple of 4.", words, 1023},
      {"a record whose data the input does not hold", KAICTRL_SEND_COMMAND, Bytes({'I', 8, 0}), 8,
       "IoControl/SEND COMMAND/Invalid ParaSize", words, 8},
      {"a record with a part word", KAICTRL_SEND_COMMAND, Bytes({'I', 2, 0}), 8,
       "IoControl/SEND COMMAND/Invalid ParaSize", words, 2},
      {"a record without its head", KAICTRL_SEND_COMMAND, Bytes({'I'}), 8, "IoControl/SEND COMMAND/Invalid ParaSize",
       words, 4},
      {"HCVR into 3 bytes", KAICTRL_GET_HCVR, {}, 3, nullptr, 0, 0},
      // The board reads entry points as words: a buffer of less than one never reaches it.
      {"entry points in 1 byte", KAICTRL_SET_ENTRY_POINT, {}, 1, nullptr, 0, 0},
      {"entry points in 3 bytes", KAICTRL_SET_ENTRY_POINT, {}, 3, nullptr, 0, 0},
      {"entry points into 2 bytes", KAICTRL_GET_ENTRY_POINT, {}, 2, nullptr, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    m_state->CmdLetter = 0;
    PendingControl* call = ControlBytes(c.code, c.in, c.out);
    RunDpcs();
    EXPECT_EQ((Outcome{true, kInvalid, 0}), call->Result());
    EXPECT_EQ(0, m_state->CmdLetter) << "no command went out";
    EXPECT_EQ(static_cast<ULONG>(STATUS_INVALID_PARAMETER), m_state->LastStatus.load());
    if (c.event != nullptr) {
      EXPECT_EQ(verbose ? 1u : 0u, CountEvents(c.event));
      if (verbose) {
        EXPECT_EQ(c.eventCode, FindEvent(c.event).code);
        EXPECT_EQ(DumpOf(c.dump), FindEvent(c.event).dump);
      }
    }
    if (!verbose) {
      EXPECT_TRUE(Events().empty());
    }
  }

  // A code outside the contract is logged whatever the verbose flag says, with the control's major function and
  // code in the entry.
  qv::kernel::ErrorLog::Instance().Clear();
  PendingControl* unknown = Control(0xE0012038);
  EXPECT_EQ((Outcome{true, qv::sys::kErrorInvalidFunction, 0}), unknown->Result());
  const auto event = FindEvent("IoControl/Invalid function code");
  EXPECT_EQ(qv::driver::kEventError, event.code);
  EXPECT_EQ(IRP_MJ_DEVICE_CONTROL, event.major);
  EXPECT_EQ(0xE0012038u, event.ioControlCode);
  EXPECT_EQ(DumpOf(0xE0012038), event.dump);
}

INSTANTIATE_TEST_SUITE_P(Verbose, KaiIoControlCheckTest, testing::Bool());

TEST_F(KaiIoControlTest, GetErrorIsZeroAfterSuccessAndTheBoardsStatusWithBitSixteenAfterARefusal) {
  StartBoard();
  EXPECT_EQ((Outcome{true, kOk, 8}), Command(KAICTRL_GET_ID, {}, 8)->Result());
  PendingControl* error = Command(KAICTRL_GET_ERROR, {}, 4);
  EXPECT_EQ((Outcome{true, kOk, 4}), error->Result());
  EXPECT_EQ(std::vector<ULONG>{0}, error->OutWords());

  FaultKnobs refuse;
  refuse.errorStatusCommands = 1;
  refuse.errorStatus = 5;
  Board().SetFaults(refuse);
  EXPECT_EQ(qv::sys::kErrorGenFailure, Command(KAICTRL_PUT_CONTROL, std::vector<ULONG>(48, 0))->Result().error);
  error = Command(KAICTRL_GET_ERROR, {}, 4);
  EXPECT_EQ((Outcome{true, kOk, 4}), error->Result());
  EXPECT_EQ(std::vector<ULONG>{0x10005}, error->OutWords());
  // The query itself succeeded, and that is the last status now.
  EXPECT_EQ(std::vector<ULONG>{0}, Command(KAICTRL_GET_ERROR, {}, 4)->OutWords());
}

TEST_F(KaiIoControlTest, GetVersionGivesTheTwentyFiveBytesOfTheVersionText) {
  StartBoard();
  for (size_t out : {size_t{25}, size_t{64}}) {
    SCOPED_TRACE(out);
    PendingControl* version = Command(KAICTRL_GET_VERSION, {}, out);
    EXPECT_EQ((Outcome{true, kOk, 25}), version->Result());
    EXPECT_STREQ("Ver2.6 10/26/99 11:12:37", reinterpret_cast<const char*>(version->out.data()));
  }
}

TEST_F(KaiIoControlTest, TheHostCommandsReachTheBoardAtOnce) {
  StartBoard();
  struct Case {
    const char* name;
    ULONG code;
    bool awake;
    qv::board::EncodeEngine::State encode;
  };
  using State = qv::board::EncodeEngine::State;
  const Case cases[] = {
      {"wake-up", KAICTRL_DL_WAKEUP, true, State::kIdle},
      {"start", KAICTRL_ACTION_START, true, State::kEncoding},
      {"stop", KAICTRL_ACTION_STOP, true, State::kStopping},
      {"abort", KAICTRL_ABORT, true, State::kIdle},
      {"reset", KAICTRL_NMI_RESET, false, State::kIdle},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ((Outcome{true, kOk, 0}), Control(c.code)->Result()) << "ended in the dispatch routine";
    EXPECT_EQ(c.awake, Board().DownloadAwake());
    EXPECT_EQ(c.encode, Board().EncodeState());
  }
  EXPECT_EQ(1u, CountEvents("Encode abort!")) << "whatever the verbose flag says";
  EXPECT_EQ(qv::driver::kEventWarning, FindEvent("Encode abort!").code);
}

TEST_F(KaiIoControlTest, AbortActsWhileACommandIsInFlight) {
  StartBoard();
  ASSERT_EQ((Outcome{true, kOk, 0}), Command(KAICTRL_ACTION_START)->Result());
  HeldRead(64 * 1024);
  FaultKnobs hold;
  hold.ackDelayMs = 1;
  Board().SetFaults(hold);
  PendingControl* info = Command(KAICTRL_GET_INFORMATION, {}, 192);

  PendingControl* abort = Control(KAICTRL_ABORT);
  EXPECT_EQ((Outcome{true, kOk, 0}), abort->Result());
  EXPECT_EQ(qv::board::EncodeEngine::State::kIdle, Board().EncodeState());
  EXPECT_EQ(0u, Board().HeldReads());
  EXPECT_FALSE(info->Result().done);
  ReleaseAcknowledges();
  EXPECT_EQ((Outcome{true, kOk, 192}), info->Result());
}

TEST_F(KaiIoControlTest, TheResetDrainsTheReceiveRegisterBeforeAndAfter) {
  StartBoard(true);
  Board().SendStrayAcknowledge('?', {7, 8});
  qv::kernel::ErrorLog::Instance().Clear();
  EXPECT_EQ((Outcome{true, kOk, 0}), Control(KAICTRL_NMI_RESET)->Result());
  EXPECT_EQ(5u, CountEvents("dust data (before NMI reset)")) << "sync, length, status and two data words";
  EXPECT_EQ(DumpOf(qv::driver::PacketHeader('?')), FindEvent("dust data (before NMI reset)").dump);
  EXPECT_EQ(0u, CountEvents("dust data (after NMI reset)"));
}

TEST_F(KaiIoControlTest, SetLatencyAndRestoreBar0ChangeThePciConfiguration) {
  StartBoard();
  EXPECT_EQ((Outcome{true, kOk, 0}), Control(KAICTRL_SET_LATENCY, {0x1234}, 0)->Result());
  EXPECT_EQ(0x34u, (ConfigDword(qv::driver::kConfigLatencyDword) >> 8) & 0xFF);

  const ULONG bar0 = ConfigDword(qv::driver::kConfigBar0);
  EXPECT_EQ(m_state->SavedBar0, bar0);
  ULONG disturbed = 0xFFFFFFFF;
  (void)HalSetBusDataByOffset(PCIConfiguration, 0, m_state->SlotNumber, &disturbed, qv::driver::kConfigBar0, 4);
  ASSERT_NE(bar0, ConfigDword(qv::driver::kConfigBar0));
  EXPECT_EQ((Outcome{true, kOk, 0}), Control(KAICTRL_RESTORE_BAR0)->Result());
  EXPECT_EQ(bar0, ConfigDword(qv::driver::kConfigBar0));
}

TEST_F(KaiIoControlTest, GetHcvrGivesTheRegisterAndLogsTheHostRegistersWhenVerbose) {
  StartBoard(true);
  ASSERT_EQ((Outcome{true, kOk, 0}), Control(KAICTRL_ACTION_START)->Result());
  qv::kernel::ErrorLog::Instance().Clear();
  PendingControl* hcvr = Control(KAICTRL_GET_HCVR, {}, 8);
  EXPECT_EQ((Outcome{true, kOk, 4}), hcvr->Result());
  // The start vector as the register reads back: the DSP took the command, which cleared HC.
  EXPECT_EQ(0x5Au, hcvr->OutWords().at(0));
  const auto event = FindEvent("IoControl action - GetHCVR");
  ASSERT_EQ(12u, event.dump.size());
  EXPECT_EQ(DumpOf(0x5A), std::vector<UCHAR>(event.dump.begin() + 8, event.dump.end()));
}

TEST_F(KaiIoControlTest, TheDeviceSnapshotIs5216BytesWithNoKernelAddressInIt) {
  StartBoard();
  HeldRead(64 * 1024);
  FaultKnobs hold;
  hold.ackDelayMs = 1;
  Board().SetFaults(hold);
  Command(KAICTRL_GET_ID, {}, 8);  // in flight: a current request
  qv::kernel::ErrorLog::Instance().Clear();

  EXPECT_EQ((Outcome{true, kInvalid, 0}), Control(KAICTRL_GET_DEVICE_EXT, {}, 5215)->Result());
  PendingControl* ext = Control(KAICTRL_GET_DEVICE_EXT, {}, 6000);
  EXPECT_EQ((Outcome{true, kOk, 5216}), ext->Result());
  EXPECT_EQ(std::vector<UCHAR>(6000 - 5216, 0xEE), std::vector<UCHAR>(ext->out.begin() + 5216, ext->out.end()))
      << "nothing beyond the snapshot";
  EXPECT_EQ(qv::driver::kEventInternal, FindEvent("RegistryTest. Error!  not found").code);

  KAI_DEVICE_SNAPSHOT snapshot;
  std::memcpy(&snapshot, ext->out.data(), sizeof snapshot);
  EXPECT_EQ(0u, snapshot.BusNumber);
  EXPECT_EQ(m_state->SlotNumber, snapshot.SlotNumber);
  EXPECT_EQ(0u, snapshot.DeviceNumber);
  EXPECT_EQ(m_state->SavedBar0, snapshot.SavedBar0);
  EXPECT_EQ(ULONG{'I'}, snapshot.CmdLetter);
  EXPECT_EQ(1u, snapshot.AckWaiting);
  EXPECT_EQ(1u, snapshot.NumSendBufAdr);
  EXPECT_EQ(1u, snapshot.InterruptConnected);
  EXPECT_EQ(m_state->NumberOfMapRegisters, snapshot.NumberOfMapRegisters);
  EXPECT_EQ(1u, snapshot.ReleaseEntry[0].Busy);
  EXPECT_LT(0u, snapshot.ReleaseEntry[0].SegmentCount);
  EXPECT_EQ(m_state->ReleaseEntry[0].SegmentLength[0], snapshot.ReleaseEntry[0].SegmentLength[0]);
  // The places of pointers hold 0 while the pointers are set.
  ASSERT_NE(nullptr, m_state->CurrentIrp);
  ASSERT_NE(nullptr, m_state->ReleaseEntry[0].Irp);
  for (ULONG place : {snapshot.DeviceObject, snapshot.CurrentIrp, snapshot.Registers, snapshot.InterruptObject,
                      snapshot.AdapterObject, snapshot.AdapterWaitIrp, snapshot.SendData,
                      snapshot.ReleaseEntry[0].MapRegisterBase, snapshot.ReleaseEntry[0].Irp}) {
    EXPECT_EQ(0u, place);
  }
  for (ULONG va : snapshot.ReleaseEntry[0].SegmentVa) EXPECT_EQ(0u, va);
  for (ULONG word : snapshot.Reserved) EXPECT_EQ(0u, word);
  ReleaseAcknowledges();
}

TEST_F(KaiIoControlTest, SendCommandTakesItsLetterLengthAndDataFromTheRecord) {
  StartBoard();
  PendingControl* id = Control(KAICTRL_SEND_COMMAND, {'I', 0}, 8);
  RunDpcs();
  EXPECT_EQ((Outcome{true, kOk, 8}), id->Result());
  EXPECT_EQ(ULONG{'I'}, m_state->CmdLetter);
  // The counter command with its one data word, the number of the counter; the rest of the input is not sent.
  PendingControl* counter = Control(KAICTRL_SEND_COMMAND, {'f', 4, 5, 0xDEAD}, 4);
  RunDpcs();
  EXPECT_EQ((Outcome{true, kOk, 4}), counter->Result()) << "the board took a packet of 4 data bytes";
  // A record without a letter has no command to send.
  PendingControl* none = Control(KAICTRL_SEND_COMMAND, {0, 0}, 4);
  RunDpcs();
  EXPECT_EQ((Outcome{true, qv::sys::kErrorGenFailure, 0}), none->Result());
  EXPECT_EQ(static_cast<ULONG>(STATUS_DRIVER_INTERNAL_ERROR), m_state->LastStatus.load());
}

TEST_F(KaiIoControlTest, TheDmaControlsGiveTheirBufferLengthAndGetEntryPointGivesOne) {
  StartBoard();
  // Two entry points, 1:02:03:04 and 5:06:07:08, to the board and back.
  const std::vector<ULONG> entries{2, 1 | 2 << 16, 3 | 4 << 16, 5 | 6 << 16, 7 | 8 << 16};
  PendingControl* set = ControlBuffers(KAICTRL_SET_ENTRY_POINT, {}, Bytes(entries));
  RunDpcs();
  EXPECT_EQ((Outcome{true, kOk, 20}), set->Result());

  PendingControl* get = Command(KAICTRL_GET_ENTRY_POINT, {}, 20);
  EXPECT_EQ((Outcome{true, kOk, 1}), get->Result()) << "1, not the byte count";
  EXPECT_EQ(entries, get->OutWords());

  // Video: nothing for an empty buffer; the whole buffer for a full one.
  EXPECT_EQ((Outcome{true, kOk, 0}), Control(KAICTRL_PUT_VIDEO)->Result());
  EXPECT_EQ(0u, Counter(3));
  EXPECT_EQ((Outcome{true, kOk, 0x66000}), Command(KAICTRL_PUT_VIDEO, {}, 0x66000)->Result());
  EXPECT_EQ(0x66000u, Counter(3));
  EXPECT_EQ(FALSE, m_state->LiveDma.Busy);
  EXPECT_TRUE(qv::kernel::DmaSpace::Instance().TakeFaults().empty());
}

}  // namespace
