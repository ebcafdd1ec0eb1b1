#include "platform/kernel/IoSpace.h"

#include <sys/mman.h>

#include <cstdint>
#include <map>
#include <mutex>

#include "platform/kernel/BugCheck.h"
#include "platform/kernel/PciBus.h"

using qv::kernel::BugCheck;
using qv::kernel::PciBus;
using qv::kernel::PciDeviceModel;

namespace {

struct Window {
  SIZE_T length;
  PciDeviceModel* model;
  ULONG windowOffset;   // of the mapping's first byte inside the device's window
};

std::mutex g_windowsMutex;
std::map<uintptr_t, Window> g_windows;   // by base address; guarded by g_windowsMutex

// The device and the offset inside its window that a register address reaches.
PciDeviceModel* Resolve(volatile ULONG* reg, ULONG* offset) {
  const auto address = reinterpret_cast<uintptr_t>(reg);
  if (address % sizeof(ULONG) != 0) BugCheck("register access not 4-byte aligned");
  std::lock_guard lock(g_windowsMutex);
  auto it = g_windows.upper_bound(address);
  if (it == g_windows.begin()) BugCheck("register access outside every mapped window");
  --it;
  if (address + sizeof(ULONG) > it->first + it->second.length) BugCheck("register access outside every mapped window");
  *offset = it->second.windowOffset + static_cast<ULONG>(address - it->first);
  return it->second.model;
}

}  // namespace

PVOID MmMapIoSpace(PHYSICAL_ADDRESS PhysicalAddress, SIZE_T NumberOfBytes, MEMORY_CACHING_TYPE /*CacheType*/) {
  if (NumberOfBytes == 0 || PhysicalAddress.QuadPart < 0) return nullptr;
  ULONG offset = 0;
  PciDeviceModel* model = PciBus::FindByMemoryAddress(static_cast<ULONGLONG>(PhysicalAddress.QuadPart), &offset);
  if (model == nullptr || NumberOfBytes > model->ConfigSpace().Bar0Size() - offset) return nullptr;
  // Address space only: any access that bypasses the register routines faults.
  void* base = mmap(nullptr, NumberOfBytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  std::lock_guard lock(g_windowsMutex);
  g_windows.emplace(reinterpret_cast<uintptr_t>(base), Window{NumberOfBytes, model, offset});
  return base;
}

void MmUnmapIoSpace(PVOID BaseAddress, SIZE_T NumberOfBytes) {
  {
    std::lock_guard lock(g_windowsMutex);
    const auto it = g_windows.find(reinterpret_cast<uintptr_t>(BaseAddress));
    if (it == g_windows.end() || it->second.length != NumberOfBytes) BugCheck("MmUnmapIoSpace of an unknown mapping");
    g_windows.erase(it);
  }
  munmap(BaseAddress, NumberOfBytes);
}

// The device is called without the table's lock held: a register write may raise the interrupt line, and the
// service routine that then runs on this thread reads registers in turn.
ULONG READ_REGISTER_ULONG(volatile ULONG* Register) {
  ULONG offset = 0;
  PciDeviceModel* model = Resolve(Register, &offset);
  return model->ReadRegister(offset);
}

void WRITE_REGISTER_ULONG(volatile ULONG* Register, ULONG Value) {
  ULONG offset = 0;
  PciDeviceModel* model = Resolve(Register, &offset);
  model->WriteRegister(offset, Value);
}
