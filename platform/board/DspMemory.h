#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "platform/board/BoardStatus.h"

namespace qv::board {

/// The DSP's three memory spaces, program ('p'), X data ('x') and Y data ('y'), each of 2^24 words of 24 bits.
/// Kept sparse: only the pages that were written hold storage, and the rest reads as 0.
class DspMemory {
 public:
  static constexpr uint32_t kWords = 1u << 24;
  static constexpr uint32_t kWordMask = 0xFFFFFF;

  /// The space of a memory-type letter, or none for a letter other than 'p', 'x' or 'y'.
  static std::optional<int> SpaceOf(uint32_t memoryType);

  /// Checks a range before it is used: kBoardErrMemoryType or kBoardErrAddress, else kBoardOk.
  [[nodiscard]] static BoardStatus CheckRange(uint32_t memoryType, uint32_t address, uint64_t count);

  /// Writes the low 24 bits of each word from `address` on; the range must have passed CheckRange.
  void Write(uint32_t memoryType, uint32_t address, const uint32_t* words, size_t count);
  /// Reads `count` words from `address` on; the range must have passed CheckRange.
  std::vector<uint32_t> Read(uint32_t memoryType, uint32_t address, size_t count) const;

 private:
  static constexpr uint32_t kPageWords = 4096;
  using Page = std::array<uint32_t, kPageWords>;

  std::array<std::map<uint32_t, std::unique_ptr<Page>>, 3> m_spaces;
};

}  // namespace qv::board
