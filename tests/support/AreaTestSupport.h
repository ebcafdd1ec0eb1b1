#pragma once
// Fakes of areas and streams shared by the area and stream tests.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>

#include "stream/CStream.h"
#include "stream/areas/CAllocArea.h"
#include "stream/areas/CPluralArea.h"

namespace qv::test {

/// An area over pieces of its own. It can fail Register or Index with a given code, and counts its deletion.
class VectorArea : public CPluralArea {
 public:
  explicit VectorArea(std::vector<std::vector<uint8_t>> pieces, int* deleted = nullptr)
      : m_pieces(std::move(pieces)), m_deleted(deleted) {}
  ~VectorArea() override {
    if (m_deleted) ++*m_deleted;
  }
  int32_t Register(uint32_t* count) override {
    *count = 0;
    if (registerError) return registerError;
    *count = static_cast<uint32_t>(m_pieces.size());
    return 0;
  }
  int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override {
    *data = nullptr;
    *size = 0;
    if (indexError) return indexError;
    if (i >= m_pieces.size()) return -1;
    *data = m_pieces[i].data();
    *size = static_cast<uint32_t>(m_pieces[i].size());
    return 0;
  }
  std::vector<uint8_t>& Piece(size_t i) { return m_pieces[i]; }

  int32_t registerError = 0;
  int32_t indexError = 0;

 private:
  std::vector<std::vector<uint8_t>> m_pieces;
  int* m_deleted;
};

/// Pieces of the given sizes, each filled with bytes counting on from `first`.
inline std::vector<std::vector<uint8_t>> CountingPieces(const std::vector<uint32_t>& sizes, uint8_t first = 1) {
  std::vector<std::vector<uint8_t>> pieces;
  uint8_t next = first;
  for (uint32_t n : sizes) {
    std::vector<uint8_t> p(n);
    for (auto& b : p) b = next++;
    pieces.push_back(std::move(p));
  }
  return pieces;
}

/// The sizes of every piece of an area (the test fails on an error).
inline std::vector<uint32_t> PieceSizes(CPluralArea& area) {
  std::vector<uint32_t> sizes;
  uint32_t count = 0;
  EXPECT_EQ(0, area.Register(&count));
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(0, area.Index(i, &data, &size));
    sizes.push_back(size);
  }
  return sizes;
}

/// A new area of one allocated piece holding a copy of `bytes`; the caller owns it.
inline CAllocArea* AllocAreaOf(std::string_view bytes) {
  auto* area = new CAllocArea;
  EXPECT_EQ(0, area->Open(static_cast<uint32_t>(bytes.size())));
  uint8_t* data = nullptr;
  uint32_t size = 0;
  EXPECT_EQ(0, area->Index(0, &data, &size));
  std::memcpy(data, bytes.data(), bytes.size());
  return area;
}
inline CAllocArea* AllocAreaOf(const std::vector<uint8_t>& bytes) {
  return AllocAreaOf(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

/// The bytes of an area, pieces joined.
inline std::vector<uint8_t> Bytes(CPluralArea& area) {
  std::vector<uint8_t> bytes;
  uint32_t count = 0;
  EXPECT_EQ(0, area.Register(&count));
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(0, area.Index(i, &data, &size));
    bytes.insert(bytes.end(), data, data + size);
  }
  return bytes;
}

/// A stream that closes and refuses everything else with -1 (a refused Tell or GetStreamSize sets its output to
/// 0): the base of fakes that override only what their tests use.
class RefusingStream : public CStream {
 public:
  int32_t Close() override { return 0; }
  int32_t Read(CPluralArea**, uint32_t, uint32_t*, uint32_t*) override { return -1; }
  int32_t Unread(CPluralArea*, uint32_t) override { return -1; }
  int32_t Write(CPluralArea*, uint16_t) override { return -1; }
  int32_t Seek(uint32_t, uint32_t*) override { return -1; }
  int32_t Tell(uint32_t pos[2]) override { pos[0] = pos[1] = 0; return -1; }
  int32_t SetEndOfFile() override { return -1; }
  int32_t Flush() override { return -1; }
  int32_t GetStreamSize(uint32_t size[2]) override { size[0] = size[1] = 0; return -1; }
};

/// A stream that keeps everything written to it, in memory, and counts the writes.
class MemorySink : public RefusingStream {
 public:
  int32_t Write(CPluralArea* area, uint16_t) override {
    const std::vector<uint8_t> b = Bytes(*area);
    bytes.insert(bytes.end(), b.begin(), b.end());
    ++writes;
    delete area;
    return 0;
  }
  int32_t Flush() override { return 0; }

  std::vector<uint8_t> bytes;
  uint32_t writes = 0;
};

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

/// A finished audio file served as the encode FIFO serves it: the size asked for, less only at the end, in one
/// piece; Unread gives back the end of the last read. The bytes stay the caller's.
class AudioFileInput : public RefusingStream {
 public:
  explicit AudioFileInput(const std::vector<uint8_t>& data) : m_data(data) {}
  int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override {
    const size_t take = std::min<size_t>(size, m_data.size() - m_pos);
    *area = nullptr;
    *read = static_cast<uint32_t>(take);
    *end = m_pos + take == m_data.size() ? 1 : 0;
    m_last = take;
    if (take == 0) return 0;
    *area = new VectorArea({std::vector<uint8_t>(m_data.begin() + m_pos, m_data.begin() + m_pos + take)});
    m_pos += take;
    return 0;
  }
  int32_t Unread(CPluralArea*, uint32_t keep) override {
    if (keep > m_last) return -1;
    m_pos -= m_last - keep;
    m_last = 0;
    return 0;
  }

 private:
  const std::vector<uint8_t>& m_data;
  size_t m_pos = 0;
  size_t m_last = 0;
};

}  // namespace qv::test
