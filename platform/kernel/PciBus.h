#pragma once

#include <array>
#include <mutex>
#include <vector>

#include "platform/kernel/NtDefs.h"
#include "platform/kernel/PciDeviceModel.h"

namespace qv::kernel {

/// One PCI bus with its 32 device slots (function 0 of each). A bus registers under its number while it exists;
/// the HAL routines find it there. Device models plugged in outlive the bus's use of them: unplug before
/// destroying a model.
class PciBus {
 public:
  static constexpr ULONG kDevices = 32;

  /// Registers the bus under `busNumber`; a bug check when that number has a bus already.
  explicit PciBus(ULONG busNumber);
  ~PciBus();

  PciBus(const PciBus&) = delete;
  PciBus& operator=(const PciBus&) = delete;

  ULONG Number() const { return m_number; }

  /// Puts `model` into the slot of `device`; a bug check when the slot is taken or out of range.
  void Plug(ULONG device, PciDeviceModel& model);
  /// Empties the slot and ends its claim.
  void Unplug(ULONG device);

  /// Makes the device at `device` the resources of `owner`: false when another owner holds them.
  [[nodiscard]] bool Claim(ULONG device, const void* owner);
  /// Ends the claim on `device` when `owner` holds it.
  void Release(ULONG device, const void* owner);
  /// True when `owner` holds the claim on `device`.
  bool Holds(ULONG device, const void* owner) const;

  /// The model at `device`/`function`, or null for an empty slot (every function but 0 is empty).
  PciDeviceModel* At(ULONG device, ULONG function) const;

  /// The registered bus with that number, or null.
  static PciBus* Find(ULONG busNumber);
  /// The model whose BAR0 window holds the bus memory address, with the address's offset inside the window.
  static PciDeviceModel* FindByMemoryAddress(ULONGLONG address, ULONG* offset);
  /// The slot whose BAR0 window holds the bus memory address: its bus (null when there is none) and device.
  static PciBus* FindSlotByMemoryAddress(ULONGLONG address, ULONG* device);

  /// A slot on one of the buses.
  struct Slot {
    ULONG bus;
    ULONG device;
    bool operator==(const Slot&) const = default;
  };
  /// Ends every claim `owner` holds, on every bus, except those on the slots in `keep`.
  static void ReleaseClaims(const void* owner, const std::vector<Slot>& keep = {});

 private:
  // The model whose window holds `address`, its device number and the offset; g_busesMutex is held.
  static PciDeviceModel* Locate(ULONGLONG address, PciBus** bus, ULONG* device, ULONG* offset);

  const ULONG m_number;
  mutable std::mutex m_mutex;
  std::array<PciDeviceModel*, kDevices> m_slots{};   // guarded by m_mutex
  std::array<const void*, kDevices> m_owners{};      // guarded by m_mutex
};

}  // namespace qv::kernel
