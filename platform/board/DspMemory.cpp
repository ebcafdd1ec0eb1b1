#include "platform/board/DspMemory.h"

#include <cassert>

namespace qv::board {

std::optional<int> DspMemory::SpaceOf(uint32_t memoryType) {
  switch (memoryType) {
    case 'p':
      return 0;
    case 'x':
      return 1;
    case 'y':
      return 2;
    default:
      return std::nullopt;
  }
}

BoardStatus DspMemory::CheckRange(uint32_t memoryType, uint32_t address, uint64_t count) {
  if (!SpaceOf(memoryType)) return kBoardErrMemoryType;
  if (address >= kWords || count > kWords - address) return kBoardErrAddress;
  return kBoardOk;
}

void DspMemory::Write(uint32_t memoryType, uint32_t address, const uint32_t* words, size_t count) {
  assert(CheckRange(memoryType, address, count) == kBoardOk);
  auto& space = m_spaces[static_cast<size_t>(*SpaceOf(memoryType))];
  for (size_t i = 0; i < count; ++i) {
    const uint32_t at = address + static_cast<uint32_t>(i);
    std::unique_ptr<Page>& page = space[at / kPageWords];
    if (!page) page = std::make_unique<Page>();
    (*page)[at % kPageWords] = words[i] & kWordMask;
  }
}

std::vector<uint32_t> DspMemory::Read(uint32_t memoryType, uint32_t address, size_t count) const {
  assert(CheckRange(memoryType, address, count) == kBoardOk);
  const auto& space = m_spaces[static_cast<size_t>(*SpaceOf(memoryType))];
  std::vector<uint32_t> words(count, 0);
  for (size_t i = 0; i < count; ++i) {
    const uint32_t at = address + static_cast<uint32_t>(i);
    const auto page = space.find(at / kPageWords);
    if (page != space.end()) words[i] = (*page->second)[at % kPageWords];
  }
  return words;
}

}  // namespace qv::board
