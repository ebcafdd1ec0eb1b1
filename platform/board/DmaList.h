#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/board/BoardStatus.h"
#include "platform/kernel/NtDefs.h"

namespace qv::board {

/// A scatter/gather list as the driver puts it into the data of a DMA command: the total byte count (for 'W' then
/// the memory type and the address), then a (length, bus address) pair per segment. The board moves the bytes
/// only through the kernel's DMA space, so a segment that no live mapping covers (one the driver has released,
/// say) is refused there and recorded, and nothing of it is moved.
class DmaList {
 public:
  /// The driver's limit: a buffer of up to 0x66000 bytes spans at most 103 pages, within 104 entries.
  static constexpr size_t kMaxSegments = 104;

  struct Segment {
    uint32_t length;
    uint32_t busAddress;  // as the driver sent it: 32 bits
    ULONGLONG bus;        // where the board's transfer goes
  };

  /// Reads a list from a command's data, whose first `headWords` words come before the pairs. kBoardErrLength
  /// when the data is too short or ends inside a pair; kBoardErrDmaList when there is no segment, more than
  /// kMaxSegments, an empty one, or when their lengths do not add up to the total.
  [[nodiscard]] static BoardStatus Parse(const std::vector<uint32_t>& data, size_t headWords, DmaList* out);

  /// The bus address a 32-bit bus master reaches with `address`: the address itself (the kernel's DMA window
  /// lies below 4 GiB).
  static ULONGLONG BusAddress(uint32_t address);

  uint32_t TotalBytes() const { return m_total; }
  const std::vector<Segment>& Segments() const { return m_segments; }

  /// The fault knob: the first segment goes to a bus address below the DMA space, which no mapping covers.
  void Misdirect();

  /// Moves `length` bytes between the list's buffer, from byte `offset` of it, and `data`: Read from the host,
  /// Write to it. False when a piece lies outside every live mapping (the DMA space records the fault) or beyond
  /// the list; pieces before the failing one have been moved.
  [[nodiscard]] bool Read(uint32_t offset, void* data, size_t length) const;
  [[nodiscard]] bool Write(uint32_t offset, const void* data, size_t length) const;

 private:
  template <typename Move>
  bool Walk(uint32_t offset, size_t length, Move move) const;

  uint32_t m_total = 0;
  std::vector<Segment> m_segments;
};

}  // namespace qv::board
