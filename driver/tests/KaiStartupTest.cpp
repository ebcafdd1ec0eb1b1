// Loading and unloading the driver on a PCI bus of scripted boards: which boards become which devices, what each
// device holds, the board count for the manager, the verbose switch, and what unload gives back.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "DriverTest.h"
#include "driver/KaiDispatch.h"
#include "driver/KaiMessages.h"
#include "platform/kernel/HalBus.h"
#include "platform/kernel/Interrupt.h"
#include "platform/kernel/IoManager.h"
#include "platform/kernel/SlotResources.h"
#include "platform/sys/Device.h"
#include "platform/sys/LastError.h"
#include "tests/support/Files.h"

namespace {

using qv::driver::testing::CountEvents;
using qv::driver::testing::DriverTest;
using qv::driver::testing::DumpOf;
using qv::driver::testing::Events;
using qv::driver::testing::EventTexts;
using qv::driver::testing::FindEvent;
using qv::driver::testing::kBoardIdentity;
using qv::driver::testing::RegisterWrite;
using qv::driver::testing::ScriptedBoard;
using qv::driver::testing::SlotOf;

// The links to the driver's devices, by name, each with the number of its device.
std::vector<std::pair<std::string, ULONG>> Links(PDRIVER_OBJECT driver) {
  std::vector<std::pair<std::string, ULONG>> links;
  for (const qv::kernel::DosDeviceLink& link : qv::kernel::DosDeviceLinks(driver)) {
    links.emplace_back(link.name, qv::driver::StateOf(link.device)->DeviceNumber);
  }
  std::sort(links.begin(), links.end());
  return links;
}

// True when another owner can claim the slot now; the claim is given back at once.
bool SlotIsFree(ULONG bus, ULONG device) {
  int otherDriver = 0;
  auto* other = reinterpret_cast<PDRIVER_OBJECT>(&otherDriver);
  PCM_RESOURCE_LIST list = nullptr;
  const NTSTATUS status = HalAssignSlotResources(nullptr, nullptr, other, nullptr, PCIBus, bus, SlotOf(device), &list);
  std::free(list);
  if (!NT_SUCCESS(status)) return false;
  qv::kernel::PciBus::Find(bus)->Release(device, other);
  return true;
}

UCHAR LatencyTimer(ScriptedBoard& board) {
  UCHAR latency = 0;
  (void)board.ConfigSpace().Read(qv::kernel::PciConfigSpace::kLatencyTimer, &latency, 1);
  return latency;
}

qv::sys::DeviceHandle OpenBoard(const char* name) {
  return qv::sys::OpenDevice(name, qv::sys::GENERIC_READ | qv::sys::GENERIC_WRITE, 0, qv::sys::OPEN_EXISTING,
                             qv::sys::FILE_FLAG_OVERLAPPED);
}

bool IsInformational(ULONG code) { return (code >> 30) == 1; }

// Disconnects an interrupt of the test's own when the test ends.
struct ConnectedInterrupt {
  PKINTERRUPT object = nullptr;
  ~ConnectedInterrupt() {
    if (object != nullptr) IoDisconnectInterrupt(object);
  }
};

class KaiStartupTest : public DriverTest {
 protected:
  // Board 0's interrupt could not be connected: it is left out, and board 1 keeps its number and can be opened.
  void ExpectFirstBoardLeftOut() {
    EXPECT_EQ(nullptr, Device(0));
    ASSERT_NE(nullptr, Device(1));
    EXPECT_EQ(Device(1), m_driver.DeviceObject);
    EXPECT_EQ(nullptr, m_driver.DeviceObject->NextDevice);
    const auto connect = FindEvent("IoConnectInterrupt error");
    EXPECT_EQ(qv::driver::kEventConfiguration, connect.code);
    EXPECT_EQ(DumpOf(static_cast<ULONG>(STATUS_INVALID_PARAMETER)), connect.dump);
    EXPECT_EQ(qv::driver::kEventInternal, FindEvent("ConnectInterrupt fail").code);
    EXPECT_EQ((std::vector<std::pair<std::string, ULONG>>{{"KaiEncoder1", 1}, {"QvMpg1", 1}}), Links(&m_driver));
    EXPECT_EQ(2u, NumOfCard()) << "the highest number of a board that was set up, plus 1";
    EXPECT_TRUE(SlotIsFree(0, 3)) << "the failed board's claim was given back";
    EXPECT_FALSE(SlotIsFree(0, 9));

    // The manager opens every number below NumOfCard: board 0 is not there, board 1 is.
    ASSERT_EQ(STATUS_SUCCESS, qv::kernel::PublishDriver(&m_driver));
    EXPECT_EQ(qv::sys::kInvalidHandleValue, OpenBoard("\\\\.\\QvMpg0"));
    EXPECT_EQ(qv::sys::kErrorFileNotFound, qv::sys::GetLastError());
    const qv::sys::DeviceHandle board1 = OpenBoard("\\\\.\\QvMpg1");
    ASSERT_NE(qv::sys::kInvalidHandleValue, board1);
    EXPECT_TRUE(qv::sys::CloseDevice(board1));
  }
};

TEST_F(KaiStartupTest, BoardsInSlotsThreeAndNineBecomeDevicesZeroAndOne) {
  Plug(m_bus0, 3, m_board3);
  Plug(m_bus0, 9, m_board9);
  const UCHAR before = 0x20;
  (void)m_board9.ConfigSpace().Write(qv::kernel::PciConfigSpace::kLatencyTimer, &before, 1);
  ASSERT_EQ(STATUS_SUCCESS, Load());

  struct Expected {
    ULONG number;
    ULONG slot;
    ScriptedBoard* board;
    const char* name;
  };
  const Expected boards[] = {{0, 3, &m_board3, "\\Device\\QvMpg0"}, {1, 9, &m_board9, "\\Device\\QvMpg1"}};
  for (const Expected& e : boards) {
    SCOPED_TRACE(e.name);
    PDEVICE_OBJECT device = Device(e.number);
    ASSERT_NE(nullptr, device);
    EXPECT_EQ(e.name, qv::kernel::FindDeviceObject(device)->name);
    EXPECT_EQ(qv::driver::kDeviceType, device->DeviceType);
    EXPECT_EQ(DO_EXCLUSIVE | DO_DIRECT_IO, device->Flags);

    const KAI_DEVICE_STATE& state = *State(e.number);
    EXPECT_EQ(device, state.DeviceObject);
    EXPECT_EQ(0u, state.BusNumber);
    EXPECT_EQ(SlotOf(e.slot), state.SlotNumber);
    EXPECT_EQ(FALSE, state.Verbose);
    EXPECT_EQ(TRUE, state.Mapped);
    EXPECT_EQ(kBoardIdentity.bar0Size, state.RegisterLength);
    EXPECT_EQ(e.board->ConfigSpace().Bar0Base(), state.RegisterBusAddress.QuadPart);
    EXPECT_EQ(e.board->ConfigSpace().Bar0Base(), state.SavedBar0);
    EXPECT_NE(nullptr, state.AdapterObject);
    EXPECT_EQ(256u, state.NumberOfMapRegisters) << "1 MB in pages, as many as an adapter has";
    EXPECT_EQ(TRUE, state.InterruptConnected);
    KIRQL irql = 0;
    KAFFINITY affinity = 0;
    const UCHAR line = e.board->ConfigSpace().InterruptLineValue();
    EXPECT_EQ(e.board->Line().Vector(), HalGetInterruptVector(PCIBus, 0, line, line, &irql, &affinity));
    EXPECT_EQ(irql, state.Irql);
    EXPECT_EQ(0x80, LatencyTimer(*e.board));
    EXPECT_EQ((std::vector<RegisterWrite>{{qv::driver::kHctr, 0}}), e.board->TakeWrites());
  }
  EXPECT_EQ(nullptr, Device(2));
  EXPECT_EQ((std::vector<std::pair<std::string, ULONG>>{{"KaiEncoder0", 0}, {"KaiEncoder1", 1}, {"QvMpg0", 0},
                                                         {"QvMpg1", 1}}),
            Links(&m_driver));
  EXPECT_EQ(2u, NumOfCard());

  for (UCHAR major : {IRP_MJ_CREATE, IRP_MJ_CLOSE, IRP_MJ_READ, IRP_MJ_WRITE, IRP_MJ_DEVICE_CONTROL, IRP_MJ_CLEANUP}) {
    EXPECT_EQ(KaiDispatch, m_driver.MajorFunction[major]) << int{major};
  }
  EXPECT_EQ(KaiUnload, m_driver.DriverUnload);
  EXPECT_TRUE(Events().empty()) << "nothing went wrong, and the driver is not verbose";

  // Each board's interrupt reaches its own device.
  m_board9.Interrupt({0x48, 0x48}, 0x08);
  EXPECT_TRUE(m_board3.TakeWrites().empty());
  EXPECT_EQ(3u, m_board9.TakeWrites().size());

  // The count lives in a volatile key.
  m_root.Restart();
  EXPECT_EQ(std::nullopt, NumOfCard());
}

TEST_F(KaiStartupTest, ABoardWhoseInterruptVectorIsTakenIsLeftOutAndTheNextKeepsNumberOne) {
  Plug(m_bus0, 3, m_board3);
  Plug(m_bus0, 9, m_board9);
  // Another driver holds board 0's vector and does not share it.
  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  const ULONG vector = HalGetInterruptVector(PCIBus, 0, 0x0B, 0x0B, &irql, &affinity);
  KSPIN_LOCK lock{};
  ConnectedInterrupt other;
  ASSERT_EQ(STATUS_SUCCESS,
            IoConnectInterrupt(&other.object, [](PKINTERRUPT, PVOID) -> BOOLEAN { return FALSE; }, nullptr, &lock,
                               vector, irql, irql, LevelSensitive, FALSE, affinity, FALSE));
  ASSERT_EQ(STATUS_SUCCESS, Load());
  ExpectFirstBoardLeftOut();
  Unload();
}

TEST_F(KaiStartupTest, ABoardWhoseInterruptTheLayerRefusesIsLeftOutAndTheNextKeepsNumberOne) {
  // An interrupt line beyond every device level: the HAL gives no vector for it.
  Plug(m_bus0, 3, NewBoard(0x30));
  Plug(m_bus0, 9, m_board9);
  ASSERT_EQ(STATUS_SUCCESS, Load());
  ExpectFirstBoardLeftOut();
}

TEST_F(KaiStartupTest, ABusWhoseFirstReadGivesNothingIsLeftAndTheNextBusIsScanned) {
  // Bus 1 does not exist; bus 2 does.
  Plug(m_bus0, 3, m_board3);
  Plug(NewBus(2), 5, m_board9);
  ASSERT_EQ(STATUS_SUCCESS, Load());
  ASSERT_NE(nullptr, Device(1));
  EXPECT_EQ(2u, State(1)->BusNumber);
  EXPECT_EQ(SlotOf(5), State(1)->SlotNumber);
  EXPECT_EQ(2u, NumOfCard());
  EXPECT_EQ(0u, CountEvents("HalGetBusData returns Strange Status Value")) << "a missing bus is no strange answer";
}

TEST_F(KaiStartupTest, OnlyABoardWithAllFourIdentifiersIsTaken) {
  struct Case {
    const char* name;
    qv::kernel::PciIdentity identity;
  };
  auto with = [](auto change) {
    qv::kernel::PciIdentity identity = kBoardIdentity;
    change(identity);
    return identity;
  };
  const Case cases[] = {
      {"vendor", with([](auto& i) { i.vendorId = 0x1058; })},
      {"device", with([](auto& i) { i.deviceId = 0x1802; })},
      {"subsystem vendor", with([](auto& i) { i.subsystemVendorId = 0x7E52; })},
      {"subsystem", with([](auto& i) { i.subsystemId = 0x0B2D; })},
  };
  UCHAR line = 0x0C;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    qv::kernel::ErrorLog::Instance().Clear();
    m_bus0.Plug(4, NewBoard(line++, c.identity));
    EXPECT_EQ(STATUS_NO_SUCH_DEVICE, Load());
    EXPECT_EQ(nullptr, m_driver.DeviceObject);
    EXPECT_EQ(0u, NumOfCard());
    EXPECT_EQ((std::vector<std::string>{"Kai Device not found"}), EventTexts());
    Unload();
    m_bus0.Unplug(4);
  }
}

TEST_F(KaiStartupTest, WithoutABoardTheDriverDoesNotLoadAndSaysSoInTheLogFile) {
  EXPECT_EQ(STATUS_NO_SUCH_DEVICE, Load());
  EXPECT_EQ(0u, NumOfCard());
  EXPECT_EQ(nullptr, m_driver.DriverUnload);
  EXPECT_EQ(nullptr, m_driver.MajorFunction[IRP_MJ_CREATE]);
  EXPECT_EQ(qv::driver::kEventHardware, FindEvent("Kai Device not found").code);
  EXPECT_EQ("Hardware Error, (QvMpg): Kai Device not found. [event 0xC0070000 major 0x00 ioctl 0x00000000 dump]\n",
            qv::test::ReadFileText(qv::kernel::ErrorLog::FilePath()));
}

TEST_F(KaiStartupTest, WithoutTheDebugLogKeyOnlyErrorsAreWritten) {
  Plug(m_bus0, 3, NewBoard(0x30));
  Plug(m_bus0, 9, m_board9);
  ASSERT_EQ(STATUS_SUCCESS, Load());
  Unload();
  const auto events = Events();
  EXPECT_EQ(2u, events.size());
  for (const auto& event : events) EXPECT_FALSE(IsInformational(event.code)) << event.text;
  EXPECT_EQ(1u, CountEvents("ConnectInterrupt fail"));
}

TEST_F(KaiStartupTest, WithTheDebugLogKeyEveryStepIsTraced) {
  EnableDebugLog();
  Plug(m_bus0, 3, m_board3);
  const UCHAR before = 0x20;
  (void)m_board3.ConfigSpace().Write(qv::kernel::PciConfigSpace::kLatencyTimer, &before, 1);
  ASSERT_EQ(STATUS_SUCCESS, Load());
  EXPECT_EQ(TRUE, State(0)->Verbose);
  Unload();

  const std::vector<std::string> expected = {
      "IoCreateDevice Success",
      "HalAssignSlotResources success",
      "arg to HalTranslateBusAddress",
      "return from HalTranslateBusAddress",
      "kind of resource / VirtualIO (UCHAR)",
      "Virtual Address of DSP Registers",
      "DSP registers value",
      "Adapter Object OK (dump is NumberOfMapRegisters)",
      "CHTY/CLAT/CCLS is",
      "CILP is",
      "BaseAdr is",
      "enter Kai_ConnectInterrupt",
      "HalGetInterruptVector returned Level is",
      "IoConnectInterrupt() success",
      "NumOfCard is",
      "Exit from DriverEntry successfully",
      "Kai_ResourceRelease",
      "Device driver is Unloaded.",
  };
  EXPECT_EQ(expected, EventTexts());
  const ULONG bar0 = m_board3.ConfigSpace().Bar0Base();
  struct Dump {
    const char* text;
    std::vector<UCHAR> dump;
  };
  const Dump dumps[] = {
      {"Adapter Object OK (dump is NumberOfMapRegisters)", DumpOf(256)},
      {"BaseAdr is", DumpOf(bar0)},
      {"NumOfCard is", DumpOf(1)},
      {"kind of resource / VirtualIO (UCHAR)", {0}},
      {"CILP is", {0x0B, 0x01, 0x00, 0x00}},  // interrupt line and pin
  };
  for (const Dump& d : dumps) EXPECT_EQ(d.dump, FindEvent(d.text).dump) << d.text;
  EXPECT_EQ(0x20, FindEvent("CHTY/CLAT/CCLS is").dump.at(1)) << "the latency timer the board had";
  EXPECT_EQ(28u, FindEvent("DSP registers value").dump.size());
  for (const auto& event : Events()) {
    const ULONG code = event.text == "Kai_ResourceRelease" || event.text == "Device driver is Unloaded."
                           ? qv::driver::kEventUnload
                           : qv::driver::kEventDriverEntry;
    EXPECT_EQ(code, event.code) << event.text;
  }
}

TEST_F(KaiStartupTest, UnloadTakesAwayDevicesLinksClaimsAndInterrupts) {
  EnableDebugLog();
  Plug(m_bus0, 3, m_board3);
  Plug(m_bus0, 9, m_board9);
  ASSERT_EQ(STATUS_SUCCESS, Load());
  EXPECT_FALSE(SlotIsFree(0, 3));
  m_board3.TakeWrites();
  qv::kernel::ErrorLog::Instance().Clear();

  Unload();
  EXPECT_EQ(nullptr, m_driver.DeviceObject);
  EXPECT_TRUE(Links(&m_driver).empty());
  EXPECT_TRUE(SlotIsFree(0, 3));
  EXPECT_TRUE(SlotIsFree(0, 9));
  m_board3.Interrupt({0x48, 0x48}, 0x08);
  EXPECT_TRUE(m_board3.TakeWrites().empty()) << "no service routine is connected";
  EXPECT_EQ(0u, m_kernel.RunDpcs());
  m_board3.Line().Deassert();
  m_board3.ScriptStatus({}, 0);
  // The flag is read before the devices go.
  EXPECT_EQ((std::vector<std::string>{"Kai_ResourceRelease", "Kai_ResourceRelease", "Device driver is Unloaded."}),
            EventTexts());

  // Everything was given back: the driver loads again.
  ASSERT_EQ(STATUS_SUCCESS, Load());
  EXPECT_NE(nullptr, Device(0));
  EXPECT_NE(nullptr, Device(1));
}

TEST_F(KaiStartupTest, UnloadWithoutADeviceSaysSo) {
  KaiUnload(&m_driver);
  const auto events = Events();
  ASSERT_EQ(1u, events.size());
  EXPECT_EQ("Unload: device object was not loaded", events[0].text);
  EXPECT_EQ(qv::driver::kEventConfiguration, events[0].code);
}

TEST_F(KaiStartupTest, ADeviceOpensOnceAtATime) {
  Plug(m_bus0, 3, m_board3);
  ASSERT_EQ(STATUS_SUCCESS, Load());
  ASSERT_EQ(STATUS_SUCCESS, qv::kernel::PublishDriver(&m_driver));
  const qv::sys::DeviceHandle h = OpenBoard("\\\\.\\QvMpg0");
  ASSERT_NE(qv::sys::kInvalidHandleValue, h);
  EXPECT_EQ(qv::sys::kInvalidHandleValue, OpenBoard("\\\\.\\QvMpg0")) << "one handle at a time";
  EXPECT_EQ(qv::sys::kErrorAccessDenied, qv::sys::GetLastError());
  EXPECT_TRUE(qv::sys::CloseDevice(h));
  const qv::sys::DeviceHandle again = OpenBoard("\\\\.\\QvMpg0");
  EXPECT_NE(qv::sys::kInvalidHandleValue, again) << "closing gave the device back";
  EXPECT_TRUE(qv::sys::CloseDevice(again));
}

}  // namespace
