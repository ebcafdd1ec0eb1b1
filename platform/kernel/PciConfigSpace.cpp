#include "platform/kernel/PciConfigSpace.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/BugCheck.h"

namespace qv::kernel {

namespace {

void Put16(std::array<UCHAR, PciConfigSpace::kSize>& bytes, ULONG offset, USHORT value) {
  bytes[offset] = static_cast<UCHAR>(value);
  bytes[offset + 1] = static_cast<UCHAR>(value >> 8);
}

void Put32(std::array<UCHAR, PciConfigSpace::kSize>& bytes, ULONG offset, ULONG value) {
  for (ULONG i = 0; i < 4; ++i) bytes[offset + i] = static_cast<UCHAR>(value >> (8 * i));
}

}  // namespace

PciConfigSpace::PciConfigSpace(const PciIdentity& identity) : m_bar0Size(identity.bar0Size) {
  if (m_bar0Size < 16 || (m_bar0Size & (m_bar0Size - 1)) != 0) BugCheck("PCI BAR0 size is not a power of two");
  Put16(m_bytes, kVendorId, identity.vendorId);
  Put16(m_bytes, kDeviceId, identity.deviceId);
  Put32(m_bytes, kRevisionId, (identity.classCode << 8) | identity.revisionId);
  Put16(m_bytes, kSubsystemVendorId, identity.subsystemVendorId);
  Put16(m_bytes, kSubsystemId, identity.subsystemId);
  m_bytes[kInterruptPin] = identity.interruptPin;

  // I/O space, memory space and bus master enables; parity and SERR# responses.
  Put16(m_writable, kCommand, 0x0147);
  m_writable[kLatencyTimer] = 0xFF;
  // A 32-bit memory BAR: the low four bits (type, prefetchable) read as zero, the bits below the size as zero.
  Put32(m_writable, kBar0, ~(m_bar0Size - 1) & ~0xFu);
  if (identity.interruptPin != 0) m_writable[kInterruptLine] = 0xFF;
}

ULONG PciConfigSpace::Read(ULONG offset, void* buffer, ULONG length) const {
  if (offset >= kSize) return 0;
  const ULONG n = std::min(length, kSize - offset);
  std::lock_guard lock(m_mutex);
  std::memcpy(buffer, m_bytes.data() + offset, n);
  return n;
}

ULONG PciConfigSpace::Write(ULONG offset, const void* buffer, ULONG length) {
  if (offset >= kSize) return 0;
  const ULONG n = std::min(length, kSize - offset);
  const auto* in = static_cast<const UCHAR*>(buffer);
  std::lock_guard lock(m_mutex);
  for (ULONG i = 0; i < n; ++i) {
    const UCHAR mask = m_writable[offset + i];
    m_bytes[offset + i] = static_cast<UCHAR>((m_bytes[offset + i] & ~mask) | (in[i] & mask));
  }
  return n;
}

ULONG PciConfigSpace::Bar0Base() const {
  ULONG value = 0;
  Read(kBar0, &value, sizeof value);
  return value & ~0xFu;
}

UCHAR PciConfigSpace::InterruptLineValue() const {
  UCHAR value = 0;
  Read(kInterruptLine, &value, 1);
  return value;
}

}  // namespace qv::kernel
