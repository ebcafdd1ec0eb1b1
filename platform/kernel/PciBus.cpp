#include "platform/kernel/PciBus.h"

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

PciDeviceModel* PciBus::FindByMemoryAddress(ULONGLONG address, ULONG* offset) {
  std::lock_guard lock(g_busesMutex);
  for (const auto& [number, bus] : g_buses) {
    std::lock_guard slotLock(bus->m_mutex);
    for (PciDeviceModel* model : bus->m_slots) {
      if (model == nullptr) continue;
      const PciConfigSpace& config = model->ConfigSpace();
      const ULONG base = config.Bar0Base();
      // An unassigned BAR decodes nothing.
      if (base != 0 && address >= base && address - base < config.Bar0Size()) {
        *offset = static_cast<ULONG>(address - base);
        return model;
      }
    }
  }
  return nullptr;
}

}  // namespace qv::kernel
