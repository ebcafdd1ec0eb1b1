// The PCI bus as the driver finds its boards: the slot scan, the configuration-space write rules, the register
// window reached through MmMapIoSpace, and the interrupt vector of a slot.

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/kernel/HalBus.h"
#include "platform/kernel/Io.h"
#include "platform/kernel/IoSpace.h"
#include "platform/kernel/PciBus.h"
#include "platform/kernel/SlotResources.h"
#include "TestPciDevice.h"

namespace {

using qv::kernel::PciBus;
using qv::kernel::PciConfigSpace;
using qv::kernel::PciIdentity;
using qv::kernel::testing::TestPciDevice;

constexpr PciIdentity kBoard{.vendorId = 0x1234, .deviceId = 0x5678, .subsystemVendorId = 0x9ABC,
                             .subsystemId = 0x0001, .revisionId = 2, .classCode = 0x048000, .bar0Size = 0x10000,
                             .interruptPin = 1};
constexpr ULONG kWindowBase = 0xE0000000;

ULONG Slot(ULONG device, ULONG function) {
  PCI_SLOT_NUMBER slot{};
  slot.u.bits.DeviceNumber = device;
  slot.u.bits.FunctionNumber = function;
  return slot.u.AsULONG;
}

class PciBusTest : public testing::Test {
 protected:
  PciBusTest() {
    m_bus.Plug(3, m_first);
    m_bus.Plug(9, m_second);
  }
  ~PciBusTest() override {
    m_bus.Unplug(3);
    m_bus.Unplug(9);
  }

  PciBus m_bus{0};
  TestPciDevice m_first{kBoard, 0x0B};
  TestPciDevice m_second{kBoard, 0x0A};
};

TEST_F(PciBusTest, ScanFindsTheBoardsAndEmptySlotsAnswerWithAnInvalidVendor) {
  std::vector<ULONG> found;
  for (ULONG device = 0; device < PciBus::kDevices; ++device) {
    PCI_COMMON_CONFIG config;
    std::memset(&config, 0, sizeof config);
    const ULONG bytes = HalGetBusData(PCIConfiguration, 0, Slot(device, 0), &config, PCI_COMMON_HDR_LENGTH);
    if (bytes == 2) {
      EXPECT_EQ(PCI_INVALID_VENDORID, config.VendorID) << device;
      continue;
    }
    ASSERT_EQ(PCI_COMMON_HDR_LENGTH, bytes) << device;
    EXPECT_EQ(0x1234, config.VendorID);
    EXPECT_EQ(0x5678, config.DeviceID);
    EXPECT_EQ(2, config.RevisionID);
    EXPECT_EQ(0x04, config.BaseClass);
    EXPECT_EQ(0x80, config.SubClass);
    EXPECT_EQ(0x9ABC, config.type0.SubVendorID);
    EXPECT_EQ(0x0001, config.type0.SubSystemID);
    EXPECT_EQ(1, config.type0.InterruptPin);
    found.push_back(device);
  }
  EXPECT_EQ((std::vector<ULONG>{3, 9}), found);

  PCI_COMMON_CONFIG config;
  EXPECT_EQ(2u, HalGetBusData(PCIConfiguration, 0, Slot(3, 1), &config, PCI_COMMON_HDR_LENGTH))
      << "only function 0 exists";
  EXPECT_EQ(0u, HalGetBusData(PCIConfiguration, 1, Slot(3, 0), &config, PCI_COMMON_HDR_LENGTH)) << "no bus 1";
  EXPECT_EQ(0u, HalGetBusData(Cmos, 0, Slot(3, 0), &config, PCI_COMMON_HDR_LENGTH));
  EXPECT_EQ(0u, HalSetBusDataByOffset(PCIConfiguration, 0, Slot(4, 0), &config, 0, 4)) << "empty slot";
}

TEST_F(PciBusTest, ConfigurationWritesChangeOnlyTheBitsSoftwareMayChange) {
  struct Case {
    const char* field;
    ULONG offset;
    ULONG width;
    ULONG written;
    ULONG readBack;
  };
  const Case cases[] = {
      {"vendor", PciConfigSpace::kVendorId, 2, 0xFFFF, 0x1234},
      {"device", PciConfigSpace::kDeviceId, 2, 0x0000, 0x5678},
      {"command", PciConfigSpace::kCommand, 2, 0xFFFF, 0x0147},
      {"latency timer", PciConfigSpace::kLatencyTimer, 1, 0x40, 0x40},
      {"BAR0 sizing", PciConfigSpace::kBar0, 4, 0xFFFFFFFF, 0xFFFF0000},
      {"BAR0 base", PciConfigSpace::kBar0, 4, kWindowBase | 0x1234, kWindowBase},
      {"subsystem vendor", PciConfigSpace::kSubsystemVendorId, 2, 0x1111, 0x9ABC},
      {"subsystem", PciConfigSpace::kSubsystemId, 2, 0x2222, 0x0001},
      {"interrupt line", PciConfigSpace::kInterruptLine, 1, 0x05, 0x05},
      {"interrupt pin", PciConfigSpace::kInterruptPin, 1, 0x04, 0x01},
  };
  for (const Case& c : cases) {
    ULONG value = c.written;
    EXPECT_EQ(c.width, HalSetBusDataByOffset(PCIConfiguration, 0, Slot(9, 0), &value, c.offset, c.width)) << c.field;
    value = 0;
    EXPECT_EQ(c.width, HalGetBusDataByOffset(PCIConfiguration, 0, Slot(9, 0), &value, c.offset, c.width)) << c.field;
    EXPECT_EQ(c.readBack, value) << c.field;
  }
  // The other board is untouched.
  USHORT command = 0xFFFF;
  ASSERT_EQ(2u, HalGetBusDataByOffset(PCIConfiguration, 0, Slot(3, 0), &command, PciConfigSpace::kCommand, 2));
  EXPECT_EQ(0, command);
}

TEST_F(PciBusTest, RegisterAccessesThroughTheMappedWindowReachTheDevice) {
  ULONG bar = kWindowBase;
  ASSERT_EQ(4u, HalSetBusDataByOffset(PCIConfiguration, 0, Slot(9, 0), &bar, PciConfigSpace::kBar0, 4));

  PHYSICAL_ADDRESS busAddress{};
  busAddress.QuadPart = kWindowBase;
  PHYSICAL_ADDRESS translated{};
  ULONG addressSpace = 0;
  ASSERT_EQ(TRUE, HalTranslateBusAddress(PCIBus, 0, busAddress, &addressSpace, &translated));
  EXPECT_EQ(0u, addressSpace);

  auto* registers = static_cast<volatile ULONG*>(MmMapIoSpace(translated, 0x100, MmNonCached));
  ASSERT_NE(nullptr, registers);
  WRITE_REGISTER_ULONG(registers + 2, 0xCAFEF00D);
  WRITE_REGISTER_ULONG(registers + 0x3F, 7);
  EXPECT_EQ((std::vector<ULONG>{0x08, 0xFC}), m_second.Writes());
  EXPECT_TRUE(m_first.Writes().empty());
  EXPECT_EQ(0xCAFEF00Du, READ_REGISTER_ULONG(registers + 2));
  EXPECT_EQ(TestPciDevice::kUnwritten | 0x10, READ_REGISTER_ULONG(registers + 4));
  MmUnmapIoSpace(const_cast<ULONG*>(registers), 0x100);

  // A window inside the device's range starts at its offset.
  PHYSICAL_ADDRESS inside{};
  inside.QuadPart = kWindowBase + 0x800;
  auto* upper = static_cast<volatile ULONG*>(MmMapIoSpace(inside, 0x10, MmNonCached));
  ASSERT_NE(nullptr, upper);
  EXPECT_EQ(TestPciDevice::kUnwritten | 0x804, READ_REGISTER_ULONG(upper + 1));
  MmUnmapIoSpace(const_cast<ULONG*>(upper), 0x10);

  PHYSICAL_ADDRESS beyond{};
  beyond.QuadPart = kWindowBase + 0x10000;
  EXPECT_EQ(nullptr, MmMapIoSpace(beyond, 4, MmNonCached)) << "no device decodes it";
  EXPECT_EQ(nullptr, MmMapIoSpace(inside, 0x10000, MmNonCached)) << "runs past the window";
}

TEST_F(PciBusTest, InterruptVectorOfASlotIsTheVectorOfItsLine) {
  for (TestPciDevice* device : {&m_first, &m_second}) {
    const ULONG line = device->ConfigSpace().InterruptLineValue();
    KIRQL irql = 0;
    KAFFINITY affinity = 0;
    EXPECT_EQ(device->Line().Vector(), HalGetInterruptVector(PCIBus, 0, line, line, &irql, &affinity));
    EXPECT_GT(irql, DISPATCH_LEVEL);
    EXPECT_LT(irql, PROFILE_LEVEL);
    EXPECT_NE(0u, affinity);
  }
  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  EXPECT_EQ(0u, HalGetInterruptVector(PCIBus, 7, 0x0B, 0x0B, &irql, &affinity)) << "no bus 7";
}

TEST_F(PciBusTest, AssignedResourcesAreTheWindowAndTheInterruptTheDriverMapsAndConnects) {
  int driver = 0;
  int otherDriver = 0;
  auto* owner = reinterpret_cast<PDRIVER_OBJECT>(&driver);
  PCM_RESOURCE_LIST list = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, HalAssignSlotResources(nullptr, nullptr, owner, nullptr, PCIBus, 0, Slot(3, 0), &list));
  ASSERT_EQ(1u, list->Count);
  const CM_FULL_RESOURCE_DESCRIPTOR& full = list->List[0];
  EXPECT_EQ(PCIBus, full.InterfaceType);
  EXPECT_EQ(0u, full.BusNumber);
  ASSERT_EQ(2u, full.PartialResourceList.Count);
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* memory = full.PartialResourceList.PartialDescriptors;
  const CM_PARTIAL_RESOURCE_DESCRIPTOR* interrupt = memory + 1;
  ASSERT_EQ(CmResourceTypeMemory, memory->Type);
  EXPECT_EQ(kBoard.bar0Size, memory->u.Memory.Length);
  EXPECT_EQ(0, memory->u.Memory.Start.QuadPart % kBoard.bar0Size) << "aligned to its size";
  ASSERT_EQ(CmResourceTypeInterrupt, interrupt->Type);
  EXPECT_EQ(0x0Bu, interrupt->u.Interrupt.Level);

  // The window decodes at the assigned address, with memory space and bus mastering on.
  EXPECT_EQ(memory->u.Memory.Start.QuadPart, m_first.ConfigSpace().Bar0Base());
  USHORT command = 0;
  ASSERT_EQ(2u, HalGetBusDataByOffset(PCIConfiguration, 0, Slot(3, 0), &command, PciConfigSpace::kCommand, 2));
  EXPECT_EQ(PciConfigSpace::kCommandMemorySpace | PciConfigSpace::kCommandBusMaster, command);
  auto* registers = static_cast<volatile ULONG*>(MmMapIoSpace(memory->u.Memory.Start, 4, MmNonCached));
  ASSERT_NE(nullptr, registers);
  WRITE_REGISTER_ULONG(registers, 1);
  EXPECT_EQ((std::vector<ULONG>{0}), m_first.Writes());
  MmUnmapIoSpace(const_cast<ULONG*>(registers), 4);

  // The vector of the interrupt descriptor is the device's line.
  KIRQL irql = 0;
  KAFFINITY affinity = 0;
  EXPECT_EQ(m_first.Line().Vector(), HalGetInterruptVector(PCIBus, 0, interrupt->u.Interrupt.Level,
                                                           interrupt->u.Interrupt.Vector, &irql, &affinity));
  std::free(list);

  // The same driver may ask again and gets the same window; another driver conflicts; an empty slot has nothing.
  PCM_RESOURCE_LIST again = nullptr;
  ASSERT_EQ(STATUS_SUCCESS, HalAssignSlotResources(nullptr, nullptr, owner, nullptr, PCIBus, 0, Slot(3, 0), &again));
  EXPECT_EQ(m_first.ConfigSpace().Bar0Base(),
            again->List[0].PartialResourceList.PartialDescriptors[0].u.Memory.Start.QuadPart);
  std::free(again);
  PCM_RESOURCE_LIST none = nullptr;
  EXPECT_EQ(STATUS_CONFLICTING_ADDRESSES, HalAssignSlotResources(nullptr, nullptr,
                                                                 reinterpret_cast<PDRIVER_OBJECT>(&otherDriver),
                                                                 nullptr, PCIBus, 0, Slot(3, 0), &none));
  EXPECT_EQ(STATUS_NO_SUCH_DEVICE,
            HalAssignSlotResources(nullptr, nullptr, owner, nullptr, PCIBus, 0, Slot(4, 0), &none));
  EXPECT_EQ(nullptr, none);

  // Only the owner gives a claim back; then another driver may claim the slot.
  auto* other = reinterpret_cast<PDRIVER_OBJECT>(&otherDriver);
  m_bus.Release(3, other);
  EXPECT_FALSE(m_bus.Claim(3, other));
  m_bus.Release(3, owner);
  EXPECT_TRUE(m_bus.Claim(3, other));
}

// The driver's release: an empty report gives the slot back, so that another driver can claim it.
TEST_F(PciBusTest, AReportReplacesTheOwnersClaimsAndAnEmptyOneGivesThemBack) {
  DRIVER_OBJECT first{};
  DRIVER_OBJECT second{};
  DEVICE_OBJECT firstDevice{};
  DEVICE_OBJECT secondDevice{};
  PCM_RESOURCE_LIST slot3 = nullptr;
  PCM_RESOURCE_LIST slot9 = nullptr;
  ASSERT_EQ(STATUS_SUCCESS,
            HalAssignSlotResources(nullptr, nullptr, &first, &firstDevice, PCIBus, 0, Slot(3, 0), &slot3));
  ASSERT_EQ(STATUS_SUCCESS,
            HalAssignSlotResources(nullptr, nullptr, &first, &firstDevice, PCIBus, 0, Slot(9, 0), &slot9));
  // One full descriptor with its two partial descriptors, window and interrupt.
  const ULONG size = sizeof(CM_RESOURCE_LIST) + sizeof(CM_PARTIAL_RESOURCE_DESCRIPTOR);

  // Another driver's device is refused the slot, by the HAL and by a report of its window.
  PCM_RESOURCE_LIST refused = nullptr;
  EXPECT_EQ(STATUS_CONFLICTING_ADDRESSES,
            HalAssignSlotResources(nullptr, nullptr, &second, &secondDevice, PCIBus, 0, Slot(3, 0), &refused));
  BOOLEAN conflict = FALSE;
  EXPECT_EQ(STATUS_CONFLICTING_ADDRESSES,
            IoReportResourceUsage(nullptr, &second, nullptr, 0, &secondDevice, slot3, size, FALSE, &conflict));
  EXPECT_EQ(TRUE, conflict);
  EXPECT_TRUE(m_bus.Holds(3, &firstDevice)) << "a refused report changes nothing";

  // A report of slot 9 alone replaces the device's claims: slot 3 is free again.
  EXPECT_EQ(STATUS_SUCCESS,
            IoReportResourceUsage(nullptr, &first, nullptr, 0, &firstDevice, slot9, size, FALSE, &conflict));
  EXPECT_EQ(FALSE, conflict);
  EXPECT_FALSE(m_bus.Holds(3, &firstDevice));
  EXPECT_TRUE(m_bus.Holds(9, &firstDevice));

  // An empty list gives back the rest; now the other driver gets the slot.
  CM_RESOURCE_LIST empty{};
  EXPECT_EQ(STATUS_SUCCESS, IoReportResourceUsage(nullptr, &first, nullptr, 0, &firstDevice, &empty,
                                                  offsetof(CM_RESOURCE_LIST, List), FALSE, &conflict));
  EXPECT_FALSE(m_bus.Holds(9, &firstDevice));
  ASSERT_EQ(STATUS_SUCCESS,
            HalAssignSlotResources(nullptr, nullptr, &second, &secondDevice, PCIBus, 0, Slot(9, 0), &refused));
  std::free(refused);
  EXPECT_EQ(STATUS_CONFLICTING_ADDRESSES,
            IoReportResourceUsage(nullptr, &first, nullptr, 0, &firstDevice, slot9, size, FALSE, &conflict))
      << "the slot it gave back is the other driver's now";
  EXPECT_EQ(TRUE, conflict);

  // A list whose descriptors run past its size is refused.
  EXPECT_EQ(STATUS_INVALID_PARAMETER,
            IoReportResourceUsage(nullptr, &first, nullptr, 0, &firstDevice, slot3, size - 1, FALSE, &conflict));
  // Without a device object the report is the driver's own.
  EXPECT_EQ(STATUS_SUCCESS, IoReportResourceUsage(nullptr, &first, slot3, size, nullptr, nullptr, 0, FALSE,
                                                  &conflict));
  EXPECT_TRUE(m_bus.Holds(3, &first));
  EXPECT_EQ(STATUS_SUCCESS, IoReportResourceUsage(nullptr, &first, nullptr, 0, nullptr, nullptr, 0, FALSE,
                                                  &conflict));
  EXPECT_FALSE(m_bus.Holds(3, &first));
  std::free(slot3);
  std::free(slot9);
}

}  // namespace
