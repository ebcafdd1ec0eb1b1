#pragma once
// A device model for the bus tests: registers that remember what was written, reads that answer a value made
// from the offset when nothing was.

#include <map>
#include <mutex>
#include <vector>

#include "platform/kernel/PciDeviceModel.h"

namespace qv::kernel::testing {

class TestPciDevice : public PciDeviceModel {
 public:
  static constexpr ULONG kUnwritten = 0xA5000000;

  TestPciDevice(const PciIdentity& identity, UCHAR interruptLine)
      : m_config(identity), m_line(PciInterruptVector(interruptLine)) {
    m_config.Write(PciConfigSpace::kInterruptLine, &interruptLine, 1);
  }

  PciConfigSpace& ConfigSpace() override { return m_config; }
  ULONG ReadRegister(ULONG offset) override {
    std::lock_guard lock(m_mutex);
    const auto it = m_registers.find(offset);
    return it == m_registers.end() ? kUnwritten | offset : it->second;
  }
  void WriteRegister(ULONG offset, ULONG value) override {
    std::lock_guard lock(m_mutex);
    m_registers[offset] = value;
    m_writes.push_back(offset);
  }
  InterruptLine& Line() override { return m_line; }

  std::vector<ULONG> Writes() {
    std::lock_guard lock(m_mutex);
    return m_writes;
  }

 private:
  PciConfigSpace m_config;
  InterruptLine m_line;
  std::mutex m_mutex;
  std::map<ULONG, ULONG> m_registers;   // guarded by m_mutex
  std::vector<ULONG> m_writes;          // offsets in the order written
};

}  // namespace qv::kernel::testing
