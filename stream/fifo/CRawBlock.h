#pragma once
// One raw video field or raw audio frame of an off-line encode: a buffer of fixed size that the application's
// packets are converted into and the send thread writes to the board.

#include <cstdint>
#include <memory>

/// Status codes of the raw blocks.
enum RawBlockStatus : int32_t {
  kErrRawBlockAlloc = -21223,  // the block has no buffer
};

/// A raw block. Owned by its raw FIFO; not copyable.
class CRawBlock {
 public:
  /// Allocates `size` bytes. A failed allocation only logs a warning: the block then has no buffer and GetArea
  /// reports kErrRawBlockAlloc (the raw FIFO refuses such a block when it opens).
  explicit CRawBlock(uint32_t size);
  ~CRawBlock();
  CRawBlock(const CRawBlock&) = delete;
  CRawBlock& operator=(const CRawBlock&) = delete;

  /// The buffer and its size, or kErrRawBlockAlloc (outputs zeroed) when there is no buffer.
  [[nodiscard]] int32_t GetArea(uint32_t* size, uint8_t** buffer) const;
  bool HasBuffer() const { return m_pBuffer != nullptr; }

 private:
  uint32_t m_udwSize = 0;
  std::unique_ptr<uint8_t[]> m_pBuffer;
};

namespace qv::stream {

/// Test seam: while set, every allocation of a raw block's buffer or of a raw FIFO's list node asks it first and
/// fails when it returns true. Set it only while no raw FIFO is in use on another thread.
using RawAllocFault = bool (*)();
void SetRawAllocFault(RawAllocFault fault);
/// True when the next raw allocation must fail (the seam above says so).
bool RawAllocFails();

}  // namespace qv::stream
