#pragma once

#include "platform/kernel/InterruptLine.h"
#include "platform/kernel/NtDefs.h"
#include "platform/kernel/PciConfigSpace.h"

namespace qv::kernel {

/// The vector under which the kernel knows a PCI interrupt: the value a device model's InterruptLine is created
/// with for the interrupt line byte of its configuration space, and what HalGetInterruptVector answers for it.
constexpr ULONG PciInterruptVector(ULONG busInterruptLine) { return 0x30 + busInterruptLine; }

/// A device as the PCI bus sees it: its configuration header, its memory-mapped register window (BAR0) and its
/// interrupt line. Register accesses the driver makes through a mapped window come here; the model decides what a
/// read returns and what a write does.
class PciDeviceModel {
 public:
  virtual ~PciDeviceModel() = default;

  virtual PciConfigSpace& ConfigSpace() = 0;
  /// A 32-bit register at `offset` (a multiple of 4) inside the window.
  virtual ULONG ReadRegister(ULONG offset) = 0;
  virtual void WriteRegister(ULONG offset, ULONG value) = 0;
  virtual InterruptLine& Line() = 0;
};

}  // namespace qv::kernel
