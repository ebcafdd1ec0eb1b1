#include "platform/board/DmaList.h"

#include <algorithm>

#include "platform/kernel/DmaSpace.h"

namespace qv::board {

using kernel::DmaSpace;

BoardStatus DmaList::Parse(const std::vector<uint32_t>& data, size_t headWords, DmaList* out) {
  if (data.size() < headWords || (data.size() - headWords) % 2 != 0) return kBoardErrLength;
  const size_t count = (data.size() - headWords) / 2;
  if (count == 0 || count > kMaxSegments) return kBoardErrDmaList;
  DmaList list;
  list.m_total = data[0];
  uint64_t sum = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint32_t length = data[headWords + 2 * i];
    const uint32_t address = data[headWords + 2 * i + 1];
    if (length == 0) return kBoardErrDmaList;
    sum += length;
    list.m_segments.push_back({length, address, BusAddress(address)});
  }
  if (sum != list.m_total) return kBoardErrDmaList;
  *out = std::move(list);
  return kBoardOk;
}

ULONGLONG DmaList::BusAddress(uint32_t address) { return address; }

void DmaList::Misdirect() {
  // Below the kernel's DMA window, where no map register lies.
  if (!m_segments.empty()) m_segments.front().bus = m_segments.front().busAddress % DmaSpace::kBusBase;
}

template <typename Move>
bool DmaList::Walk(uint32_t offset, size_t length, Move move) const {
  if (static_cast<uint64_t>(offset) + length > m_total) return false;
  size_t done = 0;
  uint64_t segmentStart = 0;
  for (const Segment& segment : m_segments) {
    if (done == length) break;
    const uint64_t segmentEnd = segmentStart + segment.length;
    const uint64_t at = offset + done;
    if (at < segmentEnd) {
      const uint64_t inside = at - segmentStart;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(length - done, segment.length - inside));
      if (!move(segment.bus + inside, done, n)) return false;
      done += n;
    }
    segmentStart = segmentEnd;
  }
  return done == length;
}

bool DmaList::Read(uint32_t offset, void* data, size_t length) const {
  auto* bytes = static_cast<uint8_t*>(data);
  return Walk(offset, length, [bytes](ULONGLONG bus, size_t at, size_t n) {
    return DmaSpace::Instance().DeviceRead(bus, bytes + at, n);
  });
}

bool DmaList::Write(uint32_t offset, const void* data, size_t length) const {
  const auto* bytes = static_cast<const uint8_t*>(data);
  return Walk(offset, length, [bytes](ULONGLONG bus, size_t at, size_t n) {
    return DmaSpace::Instance().DeviceWrite(bus, bytes + at, n);
  });
}

}  // namespace qv::board
