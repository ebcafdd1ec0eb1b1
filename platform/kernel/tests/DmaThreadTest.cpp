// A device thread moving data by DMA while the driver ends the mapping: every access lands whole or not at all,
// and the first one after the end is refused.

#include <gtest/gtest.h>

#include <future>
#include <thread>
#include <vector>

#include "platform/kernel/Adapter.h"
#include "platform/kernel/DmaSpace.h"
#include "platform/kernel/Irql.h"

namespace {

using qv::kernel::DmaFault;
using qv::kernel::DmaSpace;

constexpr ULONG kPage = DmaSpace::kPageSize;

struct Mapping {
  PADAPTER_OBJECT adapter;
  PMDL mdl;
  PVOID mapRegisterBase = nullptr;
  ULONGLONG bus = 0;
};

IO_ALLOCATION_ACTION MapWholeBuffer(PDEVICE_OBJECT, PIRP, PVOID mapRegisterBase, PVOID context) {
  auto* mapping = static_cast<Mapping*>(context);
  mapping->mapRegisterBase = mapRegisterBase;
  ULONG length = MmGetMdlByteCount(mapping->mdl);
  mapping->bus = static_cast<ULONGLONG>(IoMapTransfer(mapping->adapter, mapping->mdl, mapRegisterBase,
                                                      MmGetMdlVirtualAddress(mapping->mdl), &length, FALSE)
                                            .QuadPart);
  return DeallocateObjectKeepRegisters;
}

TEST(DmaThreadTest, DeviceWritesLandWholeUntilTheRegistersAreFreedAndNoneAfter) {
  DEVICE_DESCRIPTION description{};
  description.Master = TRUE;
  description.MaximumLength = kPage;
  ULONG registers = 0;
  PADAPTER_OBJECT adapter = HalGetAdapter(&description, &registers);
  ASSERT_NE(nullptr, adapter);
  DmaSpace::Instance().TakeFaults();

  alignas(kPage) static ULONG buffer[kPage / sizeof(ULONG)];
  MDL mdl;
  MmInitializeMdl(&mdl, buffer, kPage);
  Mapping mapping{adapter, &mdl};
  KIRQL oldIrql = 0;
  KeRaiseIrql(DISPATCH_LEVEL, &oldIrql);
  ASSERT_EQ(STATUS_SUCCESS, IoAllocateAdapterChannel(adapter, nullptr, registers, MapWholeBuffer, &mapping));
  KeLowerIrql(oldIrql);

  // The device fills the page with its write's number, over and over, until a write is refused.
  std::promise<void> firstWrite;
  ULONG lastLanded = 0;
  std::thread device([&] {
    std::vector<ULONG> page(kPage / sizeof(ULONG));
    for (ULONG n = 1;; ++n) {
      page.assign(page.size(), n);
      if (!DmaSpace::Instance().DeviceWrite(mapping.bus, page.data(), kPage)) return;
      lastLanded = n;
      if (n == 1) firstWrite.set_value();
    }
  });
  firstWrite.get_future().wait();
  IoFreeMapRegisters(adapter, mapping.mapRegisterBase, registers);
  device.join();

  ASSERT_GE(lastLanded, 1u);
  for (ULONG word : buffer) ASSERT_EQ(lastLanded, word) << "a write landed in part";
  const std::vector<DmaFault> faults = DmaSpace::Instance().TakeFaults();
  ASSERT_EQ(1u, faults.size());
  EXPECT_EQ(mapping.bus, faults[0].busAddress);
  EXPECT_EQ(kPage, faults[0].length);
  EXPECT_TRUE(faults[0].toHost);
}

}  // namespace
