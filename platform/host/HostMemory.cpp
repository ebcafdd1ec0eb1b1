#include "platform/host/HostMemory.h"

#include <atomic>
#include <cassert>
#include <cstdio>
#include <cstdlib>

namespace qv::host {
namespace {

std::atomic<HostMemory*> g_current{nullptr};

void* TableAllocate(int32_t size) {
  HostMemory* memory = g_current.load();
  return memory ? memory->Allocate(size) : nullptr;
}

void TableFree(void* block) {
  if (HostMemory* memory = g_current.load()) memory->Free(block);
}

}  // namespace

HostMemory::HostMemory(std::function<void(const std::string&)> report) : m_report(std::move(report)) {
  m_table.newPtr = &TableAllocate;
  m_table.disposePtr = &TableFree;
  HostMemory* expected = nullptr;
  const bool first = g_current.compare_exchange_strong(expected, this);
  assert(first && "one host memory at a time");
  (void)first;
}

HostMemory::~HostMemory() {
  for (void* block : m_blocks) std::free(block);
  HostMemory* expected = this;
  g_current.compare_exchange_strong(expected, nullptr);
}

void HostMemory::FailAllocation(int n) {
  std::lock_guard lock(m_mutex);
  m_failIn = n;
}

void* HostMemory::Allocate(int32_t size) {
  std::lock_guard lock(m_mutex);
  if (m_failIn > 0 && --m_failIn == 0) {
    ++m_failed;
    return nullptr;
  }
  if (size < 0) {
    ++m_failed;
    return nullptr;
  }
  void* block = std::calloc(1, size == 0 ? 1 : static_cast<size_t>(size));
  if (!block) {
    ++m_failed;
    return nullptr;
  }
  m_blocks.insert(block);
  ++m_allocations;
  return block;
}

void HostMemory::Free(void* block) {
  std::unique_lock lock(m_mutex);
  if (m_blocks.erase(block) == 0) {
    ++m_refused;
    lock.unlock();
    if (m_report) {
      char text[64];
      std::snprintf(text, sizeof text, "refused free of a block never given: %p", block);
      m_report(text);
    }
    return;
  }
  ++m_frees;
  std::free(block);
}

size_t HostMemory::Held() const {
  std::lock_guard lock(m_mutex);
  return m_blocks.size();
}
size_t HostMemory::Allocations() const {
  std::lock_guard lock(m_mutex);
  return m_allocations;
}
size_t HostMemory::Frees() const {
  std::lock_guard lock(m_mutex);
  return m_frees;
}
size_t HostMemory::RefusedFrees() const {
  std::lock_guard lock(m_mutex);
  return m_refused;
}
size_t HostMemory::FailedAllocations() const {
  std::lock_guard lock(m_mutex);
  return m_failed;
}

std::string HostMemory::Counts() const {
  std::lock_guard lock(m_mutex);
  return "blocks=" + std::to_string(m_blocks.size()) + " allocations=" + std::to_string(m_allocations) +
         " frees=" + std::to_string(m_frees) + " refused=" + std::to_string(m_refused) +
         " failed=" + std::to_string(m_failed);
}

}  // namespace qv::host
