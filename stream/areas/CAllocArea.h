#pragma once
// An area of one heap buffer that it owns: the padding of an adjusted area, copies of scattered pieces.

#include <cstddef>
#include <cstdint>
#include <new>

#include "stream/areas/CPluralArea.h"

enum AllocAreaStatus : int32_t {
  kErrAllocAreaRegister = -21200,
  kErrAllocAreaIndexNoBuffer = -21201,
  kErrAllocAreaAlloc = -21202,
  kErrAllocAreaIndexRange = -31200,
  kErrAllocAreaOpenTwice = -31201,
  kErrAllocAreaSetSizeNoBuffer = -31202,
  kErrAllocAreaSetSizeBigger = -31203,
  kErrAllocAreaCopyNoBuffer = -31204,
  kErrAllocAreaCopyNoRoom = -31205,  // not logged: callers use it to probe whether a source fits
};

namespace qv::stream {

/// How CAllocArea::Open words a failed allocation: the manager library's "Alloc CAllocArea\n" (the default) or the
/// multiplexer program's, which names the size. The multiplexer selects its own as it starts; any thread may ask.
void SetAllocAreaFailureWithSize(bool withSize);

}  // namespace qv::stream

/// One buffer, one piece. Usable between Open and Close; the destructor closes. Buffers of a pack or less are
/// recycled through a process-wide pool: areas are made by one thread and deleted by another at the rate of
/// packs, which would otherwise keep the allocator's locks and heap growth busy.
class CAllocArea : public CPluralArea {
 public:
  CAllocArea() = default;
  ~CAllocArea() override { Close(); }
  CAllocArea(const CAllocArea&) = delete;
  CAllocArea& operator=(const CAllocArea&) = delete;

  // The objects are recycled too, for the same reason as their buffers.
  static void* operator new(std::size_t size);
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, std::size_t size) noexcept;

  /// Allocates `size` bytes (0 gives an empty but allocated buffer).
  [[nodiscard]] int32_t Open(uint32_t size);
  void Close();

  /// 1 once allocated.
  [[nodiscard]] int32_t Register(uint32_t* count) override;
  /// Piece 0 is the buffer with the current size.
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;

  /// Shrinks the size to n; the buffer stays as it is.
  [[nodiscard]] int32_t SetSize(uint32_t n);
  /// Copies every piece of `source` in order to the start of the buffer and sets the size to the bytes copied.
  /// The room is the current size: a piece that does not fit gives kErrAllocAreaCopyNoRoom, with the pieces
  /// before it copied and the size unchanged. The source's own errors come back unchanged.
  [[nodiscard]] int32_t Copy(CPluralArea* source);

  uint32_t Size() const { return m_udwSize; }

 private:
  uint8_t* m_pBuffer = nullptr;
  uint32_t m_udwCapacity = 0;  // allocated bytes: the pool's block size when pooled
  uint32_t m_udwSize = 0;
};
