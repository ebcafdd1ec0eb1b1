#pragma once
// Fakes and a logging fixture shared by the area and stream tests.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/sys/DebugOutput.h"
#include "stream/areas/CPluralArea.h"
#include "stream/log/CLogObject.h"
#include "tests/support/LogFixture.h"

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

/// Captures the process logger's lines (all levels) for one test, in its own root.
class LoggedAreaTest : public RootedTest {
 protected:
  void SetUp() override {
    SetLogValues(kManagerKey, "print all", nullptr);
    ASSERT_EQ(0, g_LogObject.ReadRegistry(kManagerKey));
    qv::sys::SetDebugOutputSink([this](std::string_view s) { m_log += s; });
  }
  void TearDown() override {
    qv::sys::SetDebugOutputSink(nullptr);
    (void)g_LogObject.ReadRegistry("SOFTWARE\\No Such Key");
  }
  bool Logged(const std::string& text) const { return m_log.find(text) != std::string::npos; }
  std::string m_log;
};

}  // namespace qv::test
