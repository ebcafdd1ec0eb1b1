#pragma once
// The unit in which data moves through the stream pipeline: an ordered list of pieces that together form one
// byte string. Pieces may point into memory the area does not own (DMA blocks, raw blocks, another area), so
// deleting an area is meaningful: what it releases depends on the implementation.

#include <cstdint>

/// An area: a piece count and piece i. Whoever holds an area deletes it exactly once; handing it to a stream's
/// Write, an output queue, CMultiPluralArea::Add, CPESArea::Open or a CAdjustPluralArea that constructs
/// successfully passes that duty on. An area belongs to one thread at a time and has no lock.
class CPluralArea {
 public:
  CPluralArea() = default;
  virtual ~CPluralArea() = default;
  CPluralArea(const CPluralArea&) = delete;
  CPluralArea& operator=(const CPluralArea&) = delete;

  /// The number of pieces.
  [[nodiscard]] virtual int32_t Register(uint32_t* count) = 0;
  /// Piece i (0-based); a piece may have size 0. The data stays valid while the area lives.
  [[nodiscard]] virtual int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) = 0;
};
