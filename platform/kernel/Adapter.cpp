#include "platform/kernel/Adapter.h"

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/DmaSpace.h"
#include "platform/kernel/Irql.h"

using qv::kernel::BugCheck;
using qv::kernel::DmaSpace;

namespace {

constexpr ULONG kPageSize = DmaSpace::kPageSize;
constexpr ULONG kMaxMapRegisters = 256;

struct MapRegisterSet {
  ULONGLONG first;
  ULONG count;
};

std::mutex g_adaptersMutex;
std::vector<std::unique_ptr<ADAPTER_OBJECT>> g_adapters;   // guarded by g_adaptersMutex

uintptr_t PageOf(const void* address) { return reinterpret_cast<uintptr_t>(address) / kPageSize; }

void FreeSet(PVOID mapRegisterBase) {
  auto* set = static_cast<MapRegisterSet*>(mapRegisterBase);
  DmaSpace::Instance().FreeRegisters(set->first, set->count);
  delete set;
}

// Gives the free channel to `request`, and on to the waiting requests as long as their routines release it.
void RunChannel(ADAPTER_OBJECT& adapter, AdapterChannelRequest request) {
  for (;;) {
    auto* set = new MapRegisterSet{DmaSpace::Instance().AllocateRegisters(request.numberOfMapRegisters),
                                   request.numberOfMapRegisters};
    PIRP irp = request.deviceObject != nullptr ? request.deviceObject->CurrentIrp : nullptr;
    const IO_ALLOCATION_ACTION action = request.executionRoutine(request.deviceObject, irp, set, request.context);
    std::unique_lock lock(adapter.mutex);
    if (action == KeepObject) {
      adapter.keptRegisters = set;
      return;
    }
    if (action == DeallocateObject) {
      lock.unlock();
      FreeSet(set);
      lock.lock();
    } else if (action != DeallocateObjectKeepRegisters) {
      BugCheck("adapter execution routine returned an unknown action");
    }
    if (adapter.waiting.empty()) {
      adapter.busy = false;
      return;
    }
    request = adapter.waiting.front();
    adapter.waiting.pop_front();
  }
}

}  // namespace

PADAPTER_OBJECT HalGetAdapter(PDEVICE_DESCRIPTION DeviceDescription, ULONG* NumberOfMapRegisters) {
  if (DeviceDescription == nullptr || DeviceDescription->Master != TRUE) return nullptr;
  const ULONG pages = (DeviceDescription->MaximumLength + kPageSize - 1) / kPageSize + 1;
  auto adapter = std::make_unique<ADAPTER_OBJECT>();
  adapter->mapRegisters = pages < kMaxMapRegisters ? pages : kMaxMapRegisters;
  *NumberOfMapRegisters = adapter->mapRegisters;
  std::lock_guard lock(g_adaptersMutex);
  g_adapters.push_back(std::move(adapter));
  return g_adapters.back().get();
}

NTSTATUS IoAllocateAdapterChannel(PADAPTER_OBJECT AdapterObject, PDEVICE_OBJECT DeviceObject,
                                  ULONG NumberOfMapRegisters, PDRIVER_CONTROL ExecutionRoutine, PVOID Context) {
  if (KeGetCurrentIrql() != DISPATCH_LEVEL) BugCheck("IoAllocateAdapterChannel below dispatch level");
  if (NumberOfMapRegisters == 0 || NumberOfMapRegisters > AdapterObject->mapRegisters) {
    return STATUS_INSUFFICIENT_RESOURCES;
  }
  const AdapterChannelRequest request{DeviceObject, NumberOfMapRegisters, ExecutionRoutine, Context};
  {
    std::lock_guard lock(AdapterObject->mutex);
    if (AdapterObject->busy) {
      AdapterObject->waiting.push_back(request);
      return STATUS_SUCCESS;
    }
    AdapterObject->busy = true;
  }
  RunChannel(*AdapterObject, request);
  return STATUS_SUCCESS;
}

PHYSICAL_ADDRESS IoMapTransfer(PADAPTER_OBJECT /*AdapterObject*/, PMDL Mdl, PVOID MapRegisterBase, PVOID CurrentVa,
                               ULONG* Length, BOOLEAN /*WriteToDevice*/) {
  const auto* set = static_cast<const MapRegisterSet*>(MapRegisterBase);
  const auto start = reinterpret_cast<uintptr_t>(MmGetMdlVirtualAddress(Mdl));
  const auto current = reinterpret_cast<uintptr_t>(CurrentVa);
  if (current < start || current + *Length > start + MmGetMdlByteCount(Mdl)) {
    BugCheck("IoMapTransfer outside the MDL's buffer");
  }
  const uintptr_t page = PageOf(CurrentVa) - PageOf(MmGetMdlVirtualAddress(Mdl));
  if (page >= set->count) BugCheck("IoMapTransfer beyond the channel's map registers");
  const ULONG toPageEnd = kPageSize - static_cast<ULONG>(current % kPageSize);
  if (*Length > toPageEnd) *Length = toPageEnd;
  PHYSICAL_ADDRESS bus;
  bus.QuadPart = static_cast<LONGLONG>(DmaSpace::Instance().Map(set->first + page, CurrentVa));
  return bus;
}

BOOLEAN IoFlushAdapterBuffers(PADAPTER_OBJECT /*AdapterObject*/, PMDL Mdl, PVOID MapRegisterBase, PVOID CurrentVa,
                              ULONG Length, BOOLEAN /*WriteToDevice*/) {
  const auto* set = static_cast<const MapRegisterSet*>(MapRegisterBase);
  if (Length == 0) return TRUE;
  const uintptr_t first = PageOf(CurrentVa) - PageOf(MmGetMdlVirtualAddress(Mdl));
  const uintptr_t last = PageOf(static_cast<const char*>(CurrentVa) + Length - 1) - PageOf(MmGetMdlVirtualAddress(Mdl));
  if (last >= set->count) BugCheck("IoFlushAdapterBuffers beyond the channel's map registers");
  DmaSpace::Instance().Unmap(set->first + first, static_cast<ULONG>(last - first + 1));
  return TRUE;
}

void IoFreeMapRegisters(PADAPTER_OBJECT /*AdapterObject*/, PVOID MapRegisterBase, ULONG NumberOfMapRegisters) {
  if (static_cast<MapRegisterSet*>(MapRegisterBase)->count != NumberOfMapRegisters) {
    BugCheck("IoFreeMapRegisters with another count than was allocated");
  }
  FreeSet(MapRegisterBase);
}

void IoFreeAdapterChannel(PADAPTER_OBJECT AdapterObject) {
  PVOID kept = nullptr;
  {
    std::lock_guard lock(AdapterObject->mutex);
    if (!AdapterObject->busy) BugCheck("IoFreeAdapterChannel of a free channel");
    kept = std::exchange(AdapterObject->keptRegisters, nullptr);
  }
  if (kept != nullptr) FreeSet(kept);
  AdapterChannelRequest next{};
  {
    std::lock_guard lock(AdapterObject->mutex);
    if (AdapterObject->waiting.empty()) {
      AdapterObject->busy = false;
      return;
    }
    next = AdapterObject->waiting.front();
    AdapterObject->waiting.pop_front();
  }
  RunChannel(*AdapterObject, next);
}
