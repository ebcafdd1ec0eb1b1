// The host's counting memory table.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/HostMemory.h"

namespace qv::host {
namespace {

TEST(HostMemoryTest, CountsBlocksRefusesForeignFreesAndFailsTheNthAllocation) {
  std::vector<std::string> reports;
  HostMemory memory([&](const std::string& line) { reports.push_back(line); });
  MemoryFuncs* table = memory.Table();
  void* a = table->newPtr(8);
  void* b = table->newPtr(16);
  ASSERT_NE(nullptr, a);
  ASSERT_NE(nullptr, b);
  EXPECT_EQ(2u, memory.Held());

  table->disposePtr(a);
  // Both this free and the one of &local are refused with a report each, and b alone stays held.
  table->disposePtr(a);  // twice
  int local = 0;
  table->disposePtr(&local);  // never given
  EXPECT_EQ(1u, memory.Held());
  EXPECT_EQ(1u, memory.Frees());
  EXPECT_EQ(2u, memory.RefusedFrees());
  EXPECT_EQ(2u, reports.size());

  // Counting starts at this call, not at a: c is the first allocation and succeeds, the second
  // fails, and d succeeds again because the failure strikes once.
  memory.FailAllocation(2);
  void* c = table->newPtr(4);
  EXPECT_NE(nullptr, c);
  EXPECT_EQ(nullptr, table->newPtr(4));
  void* d = table->newPtr(4);
  EXPECT_NE(nullptr, d);
  EXPECT_EQ(1u, memory.FailedAllocations());
  table->disposePtr(b);
  table->disposePtr(c);
  table->disposePtr(d);
  // The failed request is not among the allocations: a, b, c and d make the 4.
  EXPECT_EQ("blocks=0 allocations=4 frees=4 refused=2 failed=1", memory.Counts());
}

}  // namespace
}  // namespace qv::host
