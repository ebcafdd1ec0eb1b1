// Frames begun in a packet whose payload starts with the rest of the previous packet's last frame.
#include "stream/es/AudioFrames.h"

#include <gtest/gtest.h>

namespace {

// The carried counts are the bytes of a frame begun earlier that are still to come, before the
// packet and after it.
struct CountCase {
  const char* name;
  uint32_t bytes, bytesPerFrame, carriedBefore;
  uint32_t begun, carriedAfter;
};

// With 2500 bytes and 300 carried, 2200 bytes are left for new frames: two whole ones and 200
// bytes of a third. That makes 3 begun and 800 carried on.
const CountCase kCountCases[] = {
    {"whole frames, nothing carried", 3000, 1000, 0, 3, 0},
    {"a frame cut at the end", 2500, 1000, 0, 3, 500},
    {"the carried rest, then whole frames", 2300, 1000, 300, 2, 0},
    {"the carried rest, then a cut frame", 2500, 1000, 300, 3, 800},
    {"exactly the carried rest", 300, 1000, 300, 0, 0},
    {"less than the carried rest (the input's end)", 100, 1000, 300, 0, 200},
    {"one byte of a new frame", 301, 1000, 300, 1, 999},
    {"nothing", 0, 1000, 0, 0, 0},
};

TEST(CountBegunFrames, Table) {
  for (const auto& c : kCountCases) {
    SCOPED_TRACE(c.name);
    uint32_t carried = c.carriedBefore;
    EXPECT_EQ(c.begun, qv::stream::CountBegunFrames(c.bytes, c.bytesPerFrame, &carried));
    EXPECT_EQ(c.carriedAfter, carried);
  }
}

}  // namespace
