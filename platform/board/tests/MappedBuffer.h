#pragma once
// A host buffer mapped for the board's bus-master DMA the way the driver maps a request's pages: an adapter
// channel, IoMapTransfer page by page, and the DMA list the driver sends (total bytes, then the length and the
// low 32 bits of the bus address of each segment). Release ends the mapping as the driver's release does.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/kernel/Adapter.h"
#include "platform/kernel/DmaSpace.h"
#include "platform/kernel/Irql.h"

namespace qv::board::testing {

class MappedBuffer {
 public:
  static constexpr size_t kPage = kernel::DmaSpace::kPageSize;

  /// `bytes` zeroed bytes that start `offset` bytes into a page.
  explicit MappedBuffer(size_t bytes, size_t offset = 0) : m_storage(bytes + offset + 2 * kPage, 0) {
    auto base = reinterpret_cast<uintptr_t>(m_storage.data());
    base = (base + kPage - 1) / kPage * kPage;
    m_start = reinterpret_cast<uint8_t*>(base) + offset;
    m_size = bytes;
    MmInitializeMdl(&m_mdl, m_start, bytes);
    KIRQL old;
    KeRaiseIrql(DISPATCH_LEVEL, &old);
    EXPECT_EQ(STATUS_SUCCESS, IoAllocateAdapterChannel(Adapter(), nullptr, m_registers, Map, this));
    KeLowerIrql(old);
  }
  ~MappedBuffer() { Release(); }
  MappedBuffer(const MappedBuffer&) = delete;
  MappedBuffer& operator=(const MappedBuffer&) = delete;

  uint8_t* data() { return m_start; }
  size_t size() const { return m_size; }
  size_t Segments() const { return (m_list.size() - 1) / 2; }

  /// The list as the driver sends it, after `head` words (for 'W' the memory type and address).
  std::vector<uint32_t> List(const std::vector<uint32_t>& head = {}) const {
    std::vector<uint32_t> words{m_list[0]};
    words.insert(words.end(), head.begin(), head.end());
    words.insert(words.end(), m_list.begin() + 1, m_list.end());
    return words;
  }

  void Release() {
    if (m_released) return;
    m_released = true;
    IoFlushAdapterBuffers(Adapter(), &m_mdl, m_mapRegisterBase, m_start, static_cast<ULONG>(m_size), FALSE);
    IoFreeMapRegisters(Adapter(), m_mapRegisterBase, m_registers);
  }

 private:
  // One adapter for the process, as the driver has one for its board: up to 0x100000 bytes a transfer, with
  // all of its map registers taken for each one.
  struct AdapterAndRegisters {
    PADAPTER_OBJECT adapter = nullptr;
    ULONG registers = 0;
  };
  static const AdapterAndRegisters& Channel() {
    static const AdapterAndRegisters channel = [] {
      DEVICE_DESCRIPTION description{};
      description.Master = TRUE;
      description.ScatterGather = TRUE;
      description.Dma32BitAddresses = TRUE;
      description.InterfaceType = PCIBus;
      description.MaximumLength = 0x100000;
      AdapterAndRegisters made;
      made.adapter = HalGetAdapter(&description, &made.registers);
      return made;
    }();
    return channel;
  }
  static PADAPTER_OBJECT Adapter() { return Channel().adapter; }

  static IO_ALLOCATION_ACTION Map(PDEVICE_OBJECT, PIRP, PVOID mapRegisterBase, PVOID context) {
    auto* self = static_cast<MappedBuffer*>(context);
    self->m_mapRegisterBase = mapRegisterBase;
    self->m_list = {static_cast<uint32_t>(self->m_size)};
    for (size_t done = 0; done < self->m_size;) {
      ULONG length = static_cast<ULONG>(self->m_size - done);
      const PHYSICAL_ADDRESS bus =
          IoMapTransfer(Adapter(), &self->m_mdl, mapRegisterBase, self->m_start + done, &length, FALSE);
      self->m_list.push_back(length);
      self->m_list.push_back(static_cast<uint32_t>(bus.QuadPart));
      done += length;
    }
    return DeallocateObjectKeepRegisters;
  }

  std::vector<uint8_t> m_storage;
  uint8_t* m_start = nullptr;
  size_t m_size = 0;
  MDL m_mdl{};
  ULONG m_registers = Channel().registers;
  PVOID m_mapRegisterBase = nullptr;
  std::vector<uint32_t> m_list;
  bool m_released = false;
};

}  // namespace qv::board::testing
