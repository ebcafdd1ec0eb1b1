#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/kernel/NtDefs.h"

namespace qv::kernel {

/// One bus-master access a device model made that reached no live mapping; nothing was read or written.
struct DmaFault {
  ULONGLONG busAddress;
  size_t length;
  bool toHost;   // the device wrote (true) or read (false)
};

/// The bus addresses of host memory as bus-master devices see them: one 4 KiB page per map register, each mapped by
/// IoMapTransfer onto a page of a driver's buffer until the transfer is flushed or the register is freed. A device
/// model moves data only through DeviceRead and DeviceWrite, so an access to a page that is not (or no longer)
/// mapped is refused and recorded, never carried out. The registers lie in a window below 4 GiB, which a 32-bit
/// bus master reaches, and are handed out round the window: a freed register is given out again only after every
/// other free one was, so a stale bus address stays refused for as long as the window allows. Process-wide; safe
/// to use from several threads.
class DmaSpace {
 public:
  static constexpr ULONG kPageSize = 4096;
  /// The bus address of the first map register.
  static constexpr ULONGLONG kBusBase = 0x80000000ull;
  /// The number of map registers: 256 MiB of bus addresses.
  static constexpr ULONG kRegisters = 0x10000;

  static DmaSpace& Instance();

  /// Reserves `count` consecutive free map registers, searching on from the last reservation; the index of the
  /// first. A bug check when no such run is free.
  ULONGLONG AllocateRegisters(ULONG count);
  /// Unmaps and frees `count` registers from `index`.
  void FreeRegisters(ULONGLONG index, ULONG count);
  /// Maps register `index` onto the host page holding `hostPage`; its bus address plus the page offset.
  ULONGLONG Map(ULONGLONG index, const void* hostAddress);
  /// Unmaps `count` registers from `index`.
  void Unmap(ULONGLONG index, ULONG count);

  /// A device reading host memory (`toHost` false: into `data`) or writing it (from `data`). False, with a fault
  /// recorded and nothing copied, unless every byte lies in a live mapping.
  [[nodiscard]] bool DeviceRead(ULONGLONG busAddress, void* data, size_t length);
  [[nodiscard]] bool DeviceWrite(ULONGLONG busAddress, const void* data, size_t length);

  /// The faults recorded since the last call, oldest first.
  std::vector<DmaFault> TakeFaults();

 private:
  DmaSpace() = default;
  // The host address of every byte of the range, or false when a page of it is not mapped.
  bool Resolve(ULONGLONG busAddress, size_t length, std::vector<std::pair<uint8_t*, size_t>>* pieces);

  std::mutex m_mutex;
  ULONGLONG m_nextRegister = 0;                       // guarded by m_mutex, and the rest below
  std::vector<uint8_t*> m_pages{kRegisters};          // per register: the mapped host page, or null
  std::vector<bool> m_allocated = std::vector<bool>(kRegisters);
  std::vector<DmaFault> m_faults;
};

}  // namespace qv::kernel
