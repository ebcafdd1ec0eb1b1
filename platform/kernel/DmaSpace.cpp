#include "platform/kernel/DmaSpace.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/kernel/BugCheck.h"

namespace qv::kernel {

DmaSpace& DmaSpace::Instance() {
  // Never destroyed: the machine's exit handler unloads the driver, which frees its map registers, after the
  // statics constructed since the machine booted are gone.
  static auto* space = new DmaSpace;
  return *space;
}

ULONGLONG DmaSpace::AllocateRegisters(ULONG count) {
  std::lock_guard lock(m_mutex);
  if (count == 0 || count > kRegisters) BugCheck("map register count out of range");
  // A run never wraps round the window's end, so the registers of a set have consecutive bus addresses.
  ULONGLONG first = m_nextRegister;
  for (ULONGLONG tried = 0; tried <= kRegisters; ++tried) {
    if (first + count > kRegisters) first = 0;
    ULONG n = 0;
    while (n < count && !m_allocated[first + n]) ++n;
    if (n == count) {
      for (ULONG i = 0; i < count; ++i) m_allocated[first + i] = true;
      m_nextRegister = (first + count) % kRegisters;
      return first;
    }
    first += n + 1;
  }
  BugCheck("no free run of map registers");
}

void DmaSpace::FreeRegisters(ULONGLONG index, ULONG count) {
  std::lock_guard lock(m_mutex);
  if (index + count > kRegisters) BugCheck("freeing map registers outside the window");
  for (ULONGLONG i = index; i < index + count; ++i) {
    if (!m_allocated[i]) BugCheck("freeing a map register that is free");
    m_allocated[i] = false;
    m_pages[i] = nullptr;
  }
}

ULONGLONG DmaSpace::Map(ULONGLONG index, const void* hostAddress) {
  const auto address = reinterpret_cast<uintptr_t>(hostAddress);
  std::lock_guard lock(m_mutex);
  if (index >= kRegisters || !m_allocated[index]) BugCheck("mapping a map register that is not allocated");
  m_pages[index] = reinterpret_cast<uint8_t*>(address - address % kPageSize);
  return kBusBase + index * kPageSize + address % kPageSize;
}

void DmaSpace::Unmap(ULONGLONG index, ULONG count) {
  std::lock_guard lock(m_mutex);
  for (ULONGLONG i = index; i < index + count && i < kRegisters; ++i) m_pages[i] = nullptr;
}

bool DmaSpace::Resolve(ULONGLONG busAddress, size_t length, std::vector<std::pair<uint8_t*, size_t>>* pieces) {
  ULONGLONG address = busAddress;
  size_t left = length;
  while (left > 0) {
    if (address < kBusBase) return false;
    const ULONGLONG index = (address - kBusBase) / kPageSize;
    if (index >= kRegisters || m_pages[index] == nullptr) return false;
    const size_t offset = static_cast<size_t>((address - kBusBase) % kPageSize);
    const size_t n = std::min(left, kPageSize - offset);
    pieces->emplace_back(m_pages[index] + offset, n);
    address += n;
    left -= n;
  }
  return true;
}

// The copy runs under the lock so that a mapping cannot end in the middle of a transfer.
bool DmaSpace::DeviceRead(ULONGLONG busAddress, void* data, size_t length) {
  std::vector<std::pair<uint8_t*, size_t>> pieces;
  std::lock_guard lock(m_mutex);
  if (!Resolve(busAddress, length, &pieces)) {
    m_faults.push_back({busAddress, length, false});
    return false;
  }
  auto* out = static_cast<uint8_t*>(data);
  for (const auto& [host, n] : pieces) {
    std::memcpy(out, host, n);
    out += n;
  }
  return true;
}

bool DmaSpace::DeviceWrite(ULONGLONG busAddress, const void* data, size_t length) {
  std::vector<std::pair<uint8_t*, size_t>> pieces;
  std::lock_guard lock(m_mutex);
  if (!Resolve(busAddress, length, &pieces)) {
    m_faults.push_back({busAddress, length, true});
    return false;
  }
  const auto* in = static_cast<const uint8_t*>(data);
  for (const auto& [host, n] : pieces) {
    std::memcpy(host, in, n);
    in += n;
  }
  return true;
}

std::vector<DmaFault> DmaSpace::TakeFaults() {
  std::lock_guard lock(m_mutex);
  return std::exchange(m_faults, {});
}

}  // namespace qv::kernel
