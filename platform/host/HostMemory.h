#pragma once
// The host's memory table, counting: every block it gives is kept until freed, a free of a block it never gave
// (or gave and took back already) is refused and reported, and the n-th allocation can be made to fail. The table
// holds plain function pointers, so one HostMemory is the process's current one at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <set>
#include <string>

#include "platform/host/HostInterface.h"

namespace qv::host {

class HostMemory {
 public:
  /// Becomes the process's current memory; `report` hears each refused free.
  explicit HostMemory(std::function<void(const std::string&)> report = {});
  /// Frees what is still held and stops being current.
  ~HostMemory();
  HostMemory(const HostMemory&) = delete;
  HostMemory& operator=(const HostMemory&) = delete;

  /// The table to put into the host's function tables.
  [[nodiscard]] MemoryFuncs* Table() { return &m_table; }

  /// Makes the n-th allocation from now fail (1 the next one); 0 fails none.
  void FailAllocation(int n);

  void* Allocate(int32_t size);
  void Free(void* block);

  [[nodiscard]] size_t Held() const;
  [[nodiscard]] size_t Allocations() const;
  [[nodiscard]] size_t Frees() const;
  [[nodiscard]] size_t RefusedFrees() const;
  [[nodiscard]] size_t FailedAllocations() const;
  /// "blocks=H allocations=A frees=F refused=R failed=X".
  [[nodiscard]] std::string Counts() const;

 private:
  MemoryFuncs m_table{};
  std::function<void(const std::string&)> m_report;
  mutable std::mutex m_mutex;
  std::set<void*> m_blocks;
  size_t m_allocations = 0, m_frees = 0, m_refused = 0, m_failed = 0;
  int m_failIn = 0;
};

}  // namespace qv::host
