// The board as the driver finds it on the PCI bus and reaches it through its register window: identity and
// configuration space, the host interface's registers at rest, packet framing, the interrupt request and line.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "BoardFixture.h"
#include "platform/kernel/HalBus.h"
#include "platform/kernel/IoSpace.h"
#include "platform/kernel/PciBus.h"

namespace qv::board::testing {
namespace {

using kernel::PciConfigSpace;

ULONG Slot(ULONG device) {
  PCI_SLOT_NUMBER slot{};
  slot.u.bits.DeviceNumber = device;
  return slot.u.AsULONG;
}

class RegisterTest : public BoardTest {};

TEST_F(RegisterTest, BoardsOnTheBusShowTheirIdentityAndTheirOwnInterruptLines) {
  BoardConfig other = ManualConfig();
  other.identity.subsystemId = 0x0B2D;  // another product of the maker: the driver must pass it over
  BoardModel second(other, {0, 9, 1});
  kernel::PciBus bus(0);
  bus.Plug(3, Board());
  bus.Plug(9, second);

  struct Expected {
    ULONG device;
    USHORT subsystemId;
    UCHAR interruptLine;
  };
  for (const Expected& e : {Expected{3, 0x0B2C, 10}, Expected{9, 0x0B2D, 11}}) {
    SCOPED_TRACE(e.device);
    PCI_COMMON_CONFIG config;
    std::memset(&config, 0, sizeof config);
    ASSERT_EQ(PCI_COMMON_HDR_LENGTH, HalGetBusData(PCIConfiguration, 0, Slot(e.device), &config, 64));
    EXPECT_EQ(0x1057, config.VendorID);
    EXPECT_EQ(0x1801, config.DeviceID);
    EXPECT_EQ(0x7E51, config.type0.SubVendorID);
    EXPECT_EQ(e.subsystemId, config.type0.SubSystemID);
    EXPECT_EQ(e.interruptLine, config.type0.InterruptLine);
    EXPECT_EQ(1, config.type0.InterruptPin);
  }
  EXPECT_EQ(kernel::PciInterruptVector(10), Board().Line().Vector());
  EXPECT_EQ(kernel::PciInterruptVector(11), second.Line().Vector());

  // What the driver writes: the latency timer (byte 1 of the dword at 12) and BAR0, which it saves and restores.
  ULONG dword = 0;
  ASSERT_EQ(4u, HalGetBusDataByOffset(PCIConfiguration, 0, Slot(3), &dword, 12, 4));
  dword = (dword & ~0xFF00u) | 0x8000;
  ASSERT_EQ(4u, HalSetBusDataByOffset(PCIConfiguration, 0, Slot(3), &dword, 12, 4));
  UCHAR latency = 0;
  ASSERT_EQ(1u, HalGetBusDataByOffset(PCIConfiguration, 0, Slot(3), &latency, PciConfigSpace::kLatencyTimer, 1));
  EXPECT_EQ(0x80, latency);
  ULONG bar = 0xFFFFFFFF;
  ASSERT_EQ(4u, HalSetBusDataByOffset(PCIConfiguration, 0, Slot(3), &bar, PciConfigSpace::kBar0, 4));
  ASSERT_EQ(4u, HalGetBusDataByOffset(PCIConfiguration, 0, Slot(3), &bar, PciConfigSpace::kBar0, 4));
  EXPECT_EQ(~(kBoardPciIdentity.bar0Size - 1), bar) << "BAR0 sizes the register window";

  bus.Unplug(3);
  bus.Unplug(9);
}

TEST_F(RegisterTest, AConfiguredInterruptLineOverridesTheSlotsDefault) {
  BoardConfig config = ManualConfig();
  config.interruptLine = 5;
  BoardModel board(config, {0, 4, 2});
  UCHAR line = 0;
  board.ConfigSpace().Read(PciConfigSpace::kInterruptLine, &line, 1);
  EXPECT_EQ(5, line);
  EXPECT_EQ(kernel::PciInterruptVector(5), board.Line().Vector());
}

TEST_F(RegisterTest, TheDriversMappingOfTheWindowReachesTheHostInterface) {
  kernel::PciBus bus(0);
  bus.Plug(3, Board());
  ULONG base = 0xE1000000;
  ASSERT_EQ(4u, HalSetBusDataByOffset(PCIConfiguration, 0, Slot(3), &base, PciConfigSpace::kBar0, 4));
  PHYSICAL_ADDRESS address{};
  address.QuadPart = base;
  auto* window = static_cast<volatile ULONG*>(MmMapIoSpace(address, kBoardPciIdentity.bar0Size, MmNonCached));
  ASSERT_NE(nullptr, window);

  // The first 28 bytes, as the driver dumps them at start-up: nothing but the control and status registers set.
  std::vector<ULONG> first;
  for (ULONG offset = 0; offset < 28; offset += 4) first.push_back(READ_REGISTER_ULONG(window + offset / 4));
  EXPECT_EQ((std::vector<ULONG>{0, 0, 0, 0, 0, kHstrTrdy | kHstrHtrq, 0}), first);

  // A command and its acknowledge through the mapped registers.
  WRITE_REGISTER_ULONG(window + kRegHostData / 4, PacketHeader('I'));
  WRITE_REGISTER_ULONG(window + kRegHostData / 4, 0);
  EXPECT_EQ(kHstrTrdy | kHstrHtrq | kHstrHrrq | kHstrHint, READ_REGISTER_ULONG(window + kRegHstr / 4));
  std::vector<ULONG> ack;
  while (READ_REGISTER_ULONG(window + kRegHstr / 4) & kHstrHrrq) {
    ack.push_back(READ_REGISTER_ULONG(window + kRegHostData / 4));
  }
  EXPECT_EQ((std::vector<ULONG>{PacketHeader('I'), 12, kBoardOk, 1, 1}), ack);

  MmUnmapIoSpace(const_cast<ULONG*>(window), kBoardPciIdentity.bar0Size);
  bus.Unplug(3);
}

TEST_F(RegisterTest, ACommandWithoutDataIsTwoWordsAndItsAcknowledgeRaisesTheLineUntilTheHandshake) {
  BoardHost host = Host();
  ASSERT_NO_FATAL_FAILURE(LoadFirmware(host));  // the command is standby, which needs it
  EXPECT_EQ(kHstrTrdy | kHstrHtrq, host.Status());
  ASSERT_TRUE(host.Put(PacketHeader('b')));
  EXPECT_EQ(kHstrTrdy | kHstrHtrq, host.Status()) << "nothing is answered before the length";
  ASSERT_TRUE(host.Put(0));
  EXPECT_EQ(kHstrTrdy | kHstrHtrq | kHstrHrrq | kHstrHint, host.Status());
  EXPECT_TRUE(Board().Line().IsAsserted());

  // The service routine's handshake lowers the line; the acknowledge stays until it is read.
  host.HostCommand(kHostInterruptAcknowledge);
  EXPECT_FALSE(Board().Line().IsAsserted());
  EXPECT_EQ(kHstrTrdy | kHstrHtrq | kHstrHrrq, host.Status());
  Board().WriteRegister(kRegHctr, 0);
  host.HostCommand(kHostInterruptRearm);
  EXPECT_FALSE(Board().Line().IsAsserted()) << "the host has seen the acknowledge";
  EXPECT_EQ(kHostInterruptRearm, Board().ReadRegister(kRegHcvr) | kHcvrHc) << "HC reads back clear";
  EXPECT_EQ(0u, Board().ReadRegister(kRegHcvr) & kHcvrHc);

  const std::optional<AckPacket> ack = host.Receive();
  ASSERT_TRUE(ack.has_value());
  EXPECT_EQ('b', ack->Letter());
  EXPECT_EQ(4u, ack->length);
  EXPECT_EQ(kBoardOk, ack->status);
  EXPECT_EQ(kHstrTrdy | kHstrHtrq, host.Status());

  // Reading an empty receive FIFO gives the last word again.
  EXPECT_EQ(kBoardOk, Board().ReadRegister(kRegHostData));
  EXPECT_EQ(1u, Board().ReceiveUnderruns());
}

TEST_F(RegisterTest, WordsBetweenPacketsAreDroppedUntilTheNextHeader) {
  BoardHost host = Host();
  ASSERT_EQ(3u, host.SendWords({0x12345678, 0x74007475, 0}));
  EXPECT_FALSE(host.Status() & kHstrHrrq);
  EXPECT_EQ(3u, Board().DiscardedWords());
  const AckPacket ack = host.Command('I');
  EXPECT_EQ(kBoardOk, ack.status);
}

TEST_F(RegisterTest, HostCommandsActOnlyWithHcAndUnknownVectorsDoNothing) {
  BoardHost host = Host();
  host.HostCommand(kHostWakeUp & ~kHcvrHc);
  EXPECT_FALSE(Board().DownloadAwake()) << "without HC the vector is only stored";
  EXPECT_EQ(kHostWakeUp & ~kHcvrHc, Board().ReadRegister(kRegHcvr));
  host.HostCommand(0x61);
  EXPECT_FALSE(Board().DownloadAwake());
  EXPECT_EQ(kHstrTrdy | kHstrHtrq, host.Status());
  host.HostCommand(kHostWakeUp);
  EXPECT_TRUE(Board().DownloadAwake());
  EXPECT_EQ(kHostWakeUp & ~kHcvrHc, Board().ReadRegister(kRegHcvr)) << "taken at once";
  host.HostCommand(kHostNmiReset);
  EXPECT_FALSE(Board().DownloadAwake());
}

}  // namespace
}  // namespace qv::board::testing
