#pragma once
// A stream that keeps what is written to it, for the packet tests.

#include <cstdint>
#include <vector>

#include "stream/CStream.h"

namespace qv::test {

/// Collects every written area as one byte string (deleting the area, as a stream does), or refuses writes
/// with `writeError`, leaving the area with the caller.
class CaptureStream : public CStream {
 public:
  int32_t Close() override { return 0; }
  int32_t Read(CPluralArea** area, uint32_t, uint32_t* read, uint32_t* end) override {
    *area = nullptr;
    *read = 0;
    *end = 1;
    return 0;
  }
  int32_t Unread(CPluralArea*, uint32_t) override { return -1; }
  int32_t Write(CPluralArea* area, uint16_t) override {
    if (writeError) return writeError;
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
    if (int32_t st = area->Register(&count); st != 0) return st;
    for (uint32_t i = 0; i < count; ++i) {
      uint8_t* data = nullptr;
      uint32_t size = 0;
      if (int32_t st = area->Index(i, &data, &size); st != 0) return st;
      bytes.insert(bytes.end(), data, data + size);
    }
    writes.push_back(std::move(bytes));
    delete area;
    return 0;
  }
  int32_t Seek(uint32_t, uint32_t pos[2]) override { return pos[0] = pos[1] = 0; }
  int32_t Tell(uint32_t pos[2]) override { return pos[0] = pos[1] = 0; }
  int32_t SetEndOfFile() override { return 0; }
  int32_t Flush() override { return 0; }
  int32_t GetStreamSize(uint32_t size[2]) override { return size[0] = size[1] = 0; }

  std::vector<std::vector<uint8_t>> writes;
  int32_t writeError = 0;
};

}  // namespace qv::test
