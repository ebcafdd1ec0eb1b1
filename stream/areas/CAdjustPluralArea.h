#pragma once
// An area over another area whose length can be adjusted once: trimmed at the end or padded with zero bytes,
// without copying the source's pieces. The LPCM writer brings each packet's audio to its alignment with it.

#include <cstdint>
#include <memory>

#include "stream/areas/CAllocArea.h"
#include "stream/areas/CPluralArea.h"

enum AdjustAreaStatus : int32_t {
  kErrAdjustAreaIndexRange = -31823,
  kErrAdjustAreaNoSource = -31841,
  kErrAdjustAreaAdjustNotInit = -31842,
  kErrAdjustAreaAlreadyAdjusted = -31843,
  kErrAdjustAreaAlreadyPadded = -31844,
  kErrAdjustAreaTrimSize = -31845,
  kErrAdjustAreaTrimDelete = -31846,
  kErrAdjustAreaCancelNotInit = -31847,
  kErrAdjustAreaRegisterNotInit = -31848,
  kErrAdjustAreaIndexNotInit = -31849,
  kErrAdjustAreaAllocTable = -21444,
  kErrAdjustAreaAllocPadding = -21445,
  kErrAdjustAreaNoPaddingPiece = -21446,
};

/// Owns the source once constructed (status 0) and the padding; both are deleted with it. On a failed
/// construction the source stays the caller's and every operation fails as "not initialized".
class CAdjustPluralArea : public CPluralArea {
 public:
  struct Piece {
    uint8_t* data;
    uint32_t size;
  };

  CAdjustPluralArea(CPluralArea* source, int32_t* status);
  ~CAdjustPluralArea() override;

  /// Trims the last -delta bytes (delta < 0) or appends delta zero bytes (delta >= 0, 0 appends an empty
  /// piece). Once only, until CancelAdjust.
  [[nodiscard]] int32_t Adjust(int32_t delta);
  /// Back to the source's pieces and total as they are now; drops the padding.
  [[nodiscard]] int32_t CancelAdjust();

  [[nodiscard]] int32_t Register(uint32_t* count) override;
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;

  uint32_t Total() const { return m_udwTotal; }
  bool IsAdjusted() const { return m_isAdjusted; }

 private:
  // Loads the source's piece table and total into ours.
  [[nodiscard]] int32_t Reload();
  [[nodiscard]] int32_t Trim(uint32_t n);
  [[nodiscard]] int32_t Pad(uint32_t n);

  std::unique_ptr<Piece[]> m_pTable;  // room for the source's pieces plus one
  CPluralArea* m_pSource = nullptr;   // owned; null until constructed
  std::unique_ptr<CAllocArea> m_pPadding;
  uint32_t m_udwSourceCount = 0;
  uint32_t m_udwCount = 0;
  uint32_t m_udwTotal = 0;
  bool m_isAdjusted = false;
};
