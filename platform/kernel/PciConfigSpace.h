#pragma once

#include <array>
#include <cstddef>
#include <mutex>

#include "platform/kernel/NtDefs.h"

namespace qv::kernel {

/// What a device model puts into the read-only part of its configuration space.
struct PciIdentity {
  USHORT vendorId = 0;
  USHORT deviceId = 0;
  USHORT subsystemVendorId = 0;
  USHORT subsystemId = 0;
  UCHAR revisionId = 0;
  ULONG classCode = 0;        // base class, subclass, programming interface: 24 bits
  ULONG bar0Size = 0x1000;    // the register window, a power of two of at least 16 bytes
  UCHAR interruptPin = 1;     // INTA#; 0 for a device without an interrupt
};

/// The 256-byte type-0 configuration header of one PCI function. Writes change only the bits a device lets
/// software change: the command register's enables, the latency timer, BAR0 above its size (so writing all ones
/// reads back the size mask, which is how software sizes the window) and the interrupt line. Everything else
/// keeps the value the model gave it. Safe to use from several threads.
class PciConfigSpace {
 public:
  static constexpr ULONG kSize = 256;
  // Offsets of the fields software reads and writes.
  static constexpr ULONG kVendorId = 0x00, kDeviceId = 0x02, kCommand = 0x04, kStatus = 0x06, kRevisionId = 0x08,
                         kLatencyTimer = 0x0D, kBar0 = 0x10, kSubsystemVendorId = 0x2C, kSubsystemId = 0x2E,
                         kInterruptLine = 0x3C, kInterruptPin = 0x3D;
  static constexpr USHORT kCommandMemorySpace = 0x0002, kCommandBusMaster = 0x0004;

  explicit PciConfigSpace(const PciIdentity& identity);

  /// Copies `length` bytes from `offset`, clipped to the header; the number of bytes copied.
  ULONG Read(ULONG offset, void* buffer, ULONG length) const;
  /// Writes `length` bytes at `offset` through the write mask, clipped to the header; the number of bytes taken.
  ULONG Write(ULONG offset, const void* buffer, ULONG length);

  /// BAR0's base address as software set it, and the window's size.
  ULONG Bar0Base() const;
  ULONG Bar0Size() const { return m_bar0Size; }
  UCHAR InterruptLineValue() const;

 private:
  const ULONG m_bar0Size;
  std::array<UCHAR, kSize> m_writable{};   // per byte: the bits software may change
  mutable std::mutex m_mutex;
  std::array<UCHAR, kSize> m_bytes{};      // guarded by m_mutex
};

}  // namespace qv::kernel
