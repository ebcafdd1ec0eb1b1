// Bus-master DMA: the adapter channel and what its execution routine keeps, IoMapTransfer's page-by-page bus
// addresses, and a device that reaches host memory only while a mapping lives.

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/kernel/Adapter.h"
#include "platform/kernel/DmaSpace.h"
#include "platform/kernel/Irql.h"

namespace {

using qv::kernel::DmaFault;
using qv::kernel::DmaSpace;

constexpr ULONG kPage = DmaSpace::kPageSize;

struct alignas(kPage) Buffer {
  UCHAR bytes[4 * kPage];
};

struct Grant {
  PVOID mapRegisterBase = nullptr;
  KIRQL irql = 0;
  int calls = 0;
  IO_ALLOCATION_ACTION action = KeepObject;
  // When set, the routine maps the MDL's first page, as a driver does while the registers are its own.
  PADAPTER_OBJECT adapter = nullptr;
  PMDL mdl = nullptr;
  ULONGLONG bus = 0;
  PDEVICE_OBJECT deviceObject = nullptr;
  PIRP irp = nullptr;
};

IO_ALLOCATION_ACTION RecordGrant(PDEVICE_OBJECT deviceObject, PIRP irp, PVOID mapRegisterBase, PVOID context) {
  auto* grant = static_cast<Grant*>(context);
  grant->deviceObject = deviceObject;
  grant->irp = irp;
  grant->mapRegisterBase = mapRegisterBase;
  grant->irql = KeGetCurrentIrql();
  ++grant->calls;
  if (grant->mdl != nullptr) {
    ULONG length = MmGetMdlByteCount(grant->mdl);
    grant->bus = static_cast<ULONGLONG>(
        IoMapTransfer(grant->adapter, grant->mdl, mapRegisterBase, MmGetMdlVirtualAddress(grant->mdl), &length, FALSE)
            .QuadPart);
  }
  return grant->action;
}

class DmaTest : public testing::Test {
 protected:
  DmaTest() {
    DEVICE_DESCRIPTION description{};
    description.Version = DEVICE_DESCRIPTION_VERSION;
    description.Master = TRUE;
    description.ScatterGather = TRUE;
    description.Dma32BitAddresses = TRUE;
    description.InterfaceType = PCIBus;
    description.MaximumLength = 3 * kPage;
    m_adapter = HalGetAdapter(&description, &m_mapRegisters);
    DmaSpace::Instance().TakeFaults();
    KeRaiseIrql(DISPATCH_LEVEL, &m_oldIrql);
  }
  ~DmaTest() override { KeLowerIrql(m_oldIrql); }

  // The channel for `grant`, granted at once.
  void Allocate(Grant& grant) {
    ASSERT_EQ(STATUS_SUCCESS, IoAllocateAdapterChannel(m_adapter, nullptr, m_mapRegisters, RecordGrant, &grant));
    ASSERT_EQ(1, grant.calls);
  }

  PADAPTER_OBJECT m_adapter = nullptr;
  ULONG m_mapRegisters = 0;
  KIRQL m_oldIrql = 0;
  Buffer m_buffer{};
};

TEST(HalGetAdapterTest, OneRegisterPerPageAndOneMoreOnlyForBusMasters) {
  DEVICE_DESCRIPTION description{};
  description.Master = TRUE;
  description.MaximumLength = 3 * kPage;
  ULONG registers = 0;
  ASSERT_NE(nullptr, HalGetAdapter(&description, &registers));
  EXPECT_EQ(4u, registers);
  description.Master = FALSE;
  EXPECT_EQ(nullptr, HalGetAdapter(&description, &registers));
}

TEST_F(DmaTest, MapTransferSplitsTheBufferAtPagesAndTheDeviceReachesEveryPiece) {
  Grant grant;
  ASSERT_NO_FATAL_FAILURE(Allocate(grant));
  EXPECT_EQ(DISPATCH_LEVEL, grant.irql);

  // 3 pages from 0x100 into the first page: four pieces.
  UCHAR* start = m_buffer.bytes + 0x100;
  MDL mdl;
  MmInitializeMdl(&mdl, start, 3 * kPage);
  struct Piece {
    ULONGLONG bus;
    ULONG length;
  };
  std::vector<Piece> pieces;
  for (ULONG done = 0; done < mdl.ByteCount;) {
    ULONG length = mdl.ByteCount - done;
    const PHYSICAL_ADDRESS bus = IoMapTransfer(m_adapter, &mdl, grant.mapRegisterBase, start + done, &length, FALSE);
    pieces.push_back({static_cast<ULONGLONG>(bus.QuadPart), length});
    done += length;
  }
  ASSERT_EQ(4u, pieces.size());
  const ULONG lengths[] = {kPage - 0x100, kPage, kPage, 0x100};
  for (size_t i = 0; i < pieces.size(); ++i) {
    EXPECT_EQ(lengths[i], pieces[i].length) << i;
    EXPECT_EQ(i == 0 ? 0x100u : 0u, pieces[i].bus % kPage) << i;
    for (size_t j = 0; j < i; ++j) EXPECT_NE(pieces[j].bus / kPage, pieces[i].bus / kPage) << i << " " << j;
  }

  // The device writes a pattern through the pieces and reads it back: it lands in the buffer, page by page.
  for (size_t i = 0; i < pieces.size(); ++i) {
    std::vector<UCHAR> pattern(pieces[i].length, static_cast<UCHAR>(0x10 + i));
    ASSERT_TRUE(DmaSpace::Instance().DeviceWrite(pieces[i].bus, pattern.data(), pattern.size())) << i;
  }
  EXPECT_EQ(0, m_buffer.bytes[0xFF]) << "nothing before the buffer";
  EXPECT_EQ(0x10, m_buffer.bytes[0x100]);
  EXPECT_EQ(0x11, m_buffer.bytes[kPage]);
  EXPECT_EQ(0x13, m_buffer.bytes[3 * kPage + 0xFF]);
  EXPECT_EQ(0, m_buffer.bytes[3 * kPage + 0x100]) << "nothing after the buffer";
  UCHAR read[2] = {};
  ASSERT_TRUE(DmaSpace::Instance().DeviceRead(pieces[0].bus + pieces[0].length - 1, read, 1));
  EXPECT_EQ(0x10, read[0]);
  EXPECT_TRUE(DmaSpace::Instance().TakeFaults().empty());

  EXPECT_EQ(TRUE, IoFlushAdapterBuffers(m_adapter, &mdl, grant.mapRegisterBase, start, mdl.ByteCount, FALSE));
  IoFreeAdapterChannel(m_adapter);
}

TEST_F(DmaTest, DeviceAccessAfterTheMappingEndsIsRefusedAndRecorded) {
  Grant grant;
  grant.action = DeallocateObjectKeepRegisters;
  ASSERT_NO_FATAL_FAILURE(Allocate(grant));
  MDL mdl;
  MmInitializeMdl(&mdl, m_buffer.bytes, 2 * kPage);
  ULONG length = mdl.ByteCount;
  const auto first = static_cast<ULONGLONG>(
      IoMapTransfer(m_adapter, &mdl, grant.mapRegisterBase, m_buffer.bytes, &length, TRUE).QuadPart);
  ULONG secondLength = kPage;
  const auto second = static_cast<ULONGLONG>(
      IoMapTransfer(m_adapter, &mdl, grant.mapRegisterBase, m_buffer.bytes + kPage, &secondLength, TRUE).QuadPart);

  // The flush ends the first page's transfer; freeing the registers ends the second's.
  IoFlushAdapterBuffers(m_adapter, &mdl, grant.mapRegisterBase, m_buffer.bytes, kPage, TRUE);
  const UCHAR pattern[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(DmaSpace::Instance().DeviceWrite(first, pattern, sizeof pattern));
  ASSERT_TRUE(DmaSpace::Instance().DeviceWrite(second, pattern, sizeof pattern));
  IoFreeMapRegisters(m_adapter, grant.mapRegisterBase, m_mapRegisters);
  UCHAR read[8] = {};
  EXPECT_FALSE(DmaSpace::Instance().DeviceRead(second, read, sizeof read));
  EXPECT_FALSE(DmaSpace::Instance().DeviceWrite(second + 4, pattern, sizeof pattern));
  // A range that starts in no mapping at all.
  EXPECT_FALSE(DmaSpace::Instance().DeviceWrite(0x1000, pattern, sizeof pattern));

  // Only the write through the live mapping landed.
  for (ULONG i = 0; i < sizeof m_buffer.bytes; ++i) {
    const bool landed = i >= kPage && i < kPage + sizeof pattern;
    EXPECT_EQ(landed ? pattern[i - kPage] : 0, m_buffer.bytes[i]) << i;
  }
  for (UCHAR byte : read) EXPECT_EQ(0, byte);

  const std::vector<DmaFault> faults = DmaSpace::Instance().TakeFaults();
  ASSERT_EQ(4u, faults.size());
  const DmaFault expected[] = {{first, 8, true}, {second, 8, false}, {second + 4, 8, true}, {0x1000, 8, true}};
  for (size_t i = 0; i < faults.size(); ++i) {
    EXPECT_EQ(expected[i].busAddress, faults[i].busAddress) << i;
    EXPECT_EQ(expected[i].length, faults[i].length) << i;
    EXPECT_EQ(expected[i].toHost, faults[i].toHost) << i;
  }
}

TEST_F(DmaTest, WhatTheExecutionRoutineReturnsDecidesWhatItKeeps) {
  struct Case {
    const char* name;
    IO_ALLOCATION_ACTION action;
    bool nextRunsAtOnce;
    bool mappingLivesOn;
  };
  const Case cases[] = {
      {"KeepObject", KeepObject, false, true},
      {"DeallocateObject", DeallocateObject, true, false},
      {"DeallocateObjectKeepRegisters", DeallocateObjectKeepRegisters, true, true},
  };
  for (const Case& c : cases) {
    MDL mdl;
  MmInitializeMdl(&mdl, m_buffer.bytes, kPage);
    Grant owner;
    owner.action = c.action;
    owner.adapter = m_adapter;
    owner.mdl = &mdl;
    ASSERT_NO_FATAL_FAILURE(Allocate(owner));
    const ULONGLONG bus = owner.bus;

    Grant next;
    next.action = DeallocateObject;
    ASSERT_EQ(STATUS_SUCCESS, IoAllocateAdapterChannel(m_adapter, nullptr, 1, RecordGrant, &next)) << c.name;
    EXPECT_EQ(c.nextRunsAtOnce ? 1 : 0, next.calls) << c.name;

    UCHAR byte = 0;
    EXPECT_EQ(c.mappingLivesOn, DmaSpace::Instance().DeviceRead(bus, &byte, 1)) << c.name;
    if (c.action == KeepObject) {
      IoFreeAdapterChannel(m_adapter);
      EXPECT_EQ(1, next.calls) << "the waiting request runs when the channel is freed";
      EXPECT_FALSE(DmaSpace::Instance().DeviceRead(bus, &byte, 1)) << "the kept registers went with the channel";
    } else if (c.action == DeallocateObjectKeepRegisters) {
      IoFreeMapRegisters(m_adapter, owner.mapRegisterBase, m_mapRegisters);
      EXPECT_FALSE(DmaSpace::Instance().DeviceRead(bus, &byte, 1)) << c.name;
    }
    DmaSpace::Instance().TakeFaults();
  }
  EXPECT_EQ(STATUS_INSUFFICIENT_RESOURCES,
            IoAllocateAdapterChannel(m_adapter, nullptr, m_mapRegisters + 1, RecordGrant, nullptr));
}

TEST_F(DmaTest, TheExecutionRoutineGetsTheDevicesCurrentIrpAsItIsWhenTheRoutineRuns) {
  DEVICE_OBJECT device{};
  Grant none;
  none.action = KeepObject;
  ASSERT_EQ(STATUS_SUCCESS, IoAllocateAdapterChannel(m_adapter, &device, 1, RecordGrant, &none));
  EXPECT_EQ(&device, none.deviceObject);
  EXPECT_EQ(nullptr, none.irp) << "no current IRP until the driver sets one";

  // A request that waits for the channel gets the IRP the driver made current meanwhile.
  IRP first{};
  device.CurrentIrp = &first;
  Grant waiting;
  waiting.action = DeallocateObject;
  ASSERT_EQ(STATUS_SUCCESS, IoAllocateAdapterChannel(m_adapter, &device, 1, RecordGrant, &waiting));
  ASSERT_EQ(0, waiting.calls);
  IRP second{};
  device.CurrentIrp = &second;
  IoFreeAdapterChannel(m_adapter);
  ASSERT_EQ(1, waiting.calls);
  EXPECT_EQ(&second, waiting.irp);

  Grant noDevice;
  noDevice.action = DeallocateObject;
  ASSERT_EQ(STATUS_SUCCESS, IoAllocateAdapterChannel(m_adapter, nullptr, 1, RecordGrant, &noDevice));
  EXPECT_EQ(nullptr, noDevice.irp);
}

}  // namespace

namespace {

// A driver that encodes for hours maps and frees map registers without end: every bus address stays within the
// 32 bits a 32-bit master sends, a set freed just now is not the next one handed out, and the window never runs
// dry while sets are given back.
TEST(DmaSpaceTest, RegistersComeRoundTheWindowBelowFourGibibytes) {
  DmaSpace& space = DmaSpace::Instance();
  alignas(kPage) static UCHAR page[kPage];
  constexpr ULONG kSet = 256;
  ULONGLONG previous = space.AllocateRegisters(kSet);
  for (ULONG round = 0; round < 3 * DmaSpace::kRegisters / kSet; ++round) {
    const ULONGLONG next = space.AllocateRegisters(kSet);
    EXPECT_NE(previous, next);
    const ULONGLONG bus = space.Map(next + kSet - 1, page);
    ASSERT_LT(bus + kPage, 0x100000000ull) << "round " << round;
    ASSERT_GE(bus, DmaSpace::kBusBase);
    space.FreeRegisters(previous, kSet);
    UCHAR byte = 0;
    ASSERT_FALSE(space.DeviceRead(bus - kPage, &byte, 1)) << "the register before the last is not mapped";
    previous = next;
  }
  space.FreeRegisters(previous, kSet);
  EXPECT_EQ(3 * DmaSpace::kRegisters / kSet, space.TakeFaults().size());
}

}  // namespace
