#include "platform/kernel/PciBus.h"

#include <algorithm>
#include <map>

#include "platform/kernel/BugCheck.h"

namespace qv::kernel {

namespace {

std::mutex g_busesMutex;
std::map<ULONG, PciBus*> g_buses;   // guarded by g_busesMutex

}  // namespace

PciBus::PciBus(ULONG busNumber) : m_number(busNumber) {
  std::lock_guard lock(g_busesMutex);
  if (!g_buses.emplace(busNumber, this).second) BugCheck("a PCI bus with that number exists already");
}

PciBus::~PciBus() {
  std::lock_guard lock(g_busesMutex);
  g_buses.erase(m_number);
}

void PciBus::Plug(ULONG device, PciDeviceModel& model) {
  std::lock_guard lock(m_mutex);
  if (device >= kDevices || m_slots[device] != nullptr) BugCheck("PCI slot taken or out of range");
  m_slots[device] = &model;
}

void PciBus::Unplug(ULONG device) {
  std::lock_guard lock(m_mutex);
  if (device < kDevices) {
    m_slots[device] = nullptr;
    m_owners[device] = nullptr;
  }
}

bool PciBus::Claim(ULONG device, const void* owner) {
  std::lock_guard lock(m_mutex);
  if (device >= kDevices || m_slots[device] == nullptr) return false;
  if (m_owners[device] != nullptr && m_owners[device] != owner) return false;
  m_owners[device] = owner;
  return true;
}

void PciBus::Release(ULONG device, const void* owner) {
  std::lock_guard lock(m_mutex);
  if (device < kDevices && m_owners[device] == owner) m_owners[device] = nullptr;
}

bool PciBus::Holds(ULONG device, const void* owner) const {
  std::lock_guard lock(m_mutex);
  return device < kDevices && owner != nullptr && m_owners[device] == owner;
}

PciDeviceModel* PciBus::At(ULONG device, ULONG function) const {
  if (device >= kDevices || function != 0) return nullptr;
  std::lock_guard lock(m_mutex);
  return m_slots[device];
}

PciBus* PciBus::Find(ULONG busNumber) {
  std::lock_guard lock(g_busesMutex);
  const auto it = g_buses.find(busNumber);
  return it == g_buses.end() ? nullptr : it->second;
}

PciDeviceModel* PciBus::Locate(ULONGLONG address, PciBus** bus, ULONG* device, ULONG* offset) {
  for (const auto& [number, candidate] : g_buses) {
    std::lock_guard slotLock(candidate->m_mutex);
    for (ULONG slot = 0; slot < kDevices; ++slot) {
      PciDeviceModel* model = candidate->m_slots[slot];
      if (model == nullptr) continue;
      const PciConfigSpace& config = model->ConfigSpace();
      const ULONG base = config.Bar0Base();
      // An unassigned BAR decodes nothing.
      if (base != 0 && address >= base && address - base < config.Bar0Size()) {
        *bus = candidate;
        *device = slot;
        *offset = static_cast<ULONG>(address - base);
        return model;
      }
    }
  }
  return nullptr;
}

PciDeviceModel* PciBus::FindByMemoryAddress(ULONGLONG address, ULONG* offset) {
  std::lock_guard lock(g_busesMutex);
  PciBus* bus = nullptr;
  ULONG device = 0;
  return Locate(address, &bus, &device, offset);
}

PciBus* PciBus::FindSlotByMemoryAddress(ULONGLONG address, ULONG* device) {
  std::lock_guard lock(g_busesMutex);
  PciBus* bus = nullptr;
  ULONG offset = 0;
  return Locate(address, &bus, device, &offset) != nullptr ? bus : nullptr;
}

void PciBus::ReleaseClaims(const void* owner, const std::vector<Slot>& keep) {
  std::lock_guard lock(g_busesMutex);
  for (const auto& [number, bus] : g_buses) {
    std::lock_guard slotLock(bus->m_mutex);
    for (ULONG device = 0; device < kDevices; ++device) {
      if (bus->m_owners[device] != owner) continue;
      if (std::find(keep.begin(), keep.end(), Slot{number, device}) != keep.end()) continue;
      bus->m_owners[device] = nullptr;
    }
  }
}

}  // namespace qv::kernel
