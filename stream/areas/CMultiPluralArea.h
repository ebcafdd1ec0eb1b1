#pragma once
// Several areas joined into one, in the order they were added: the video stream gathers the reads of one
// access unit this way without copying them.

#include <cstdint>
#include <memory>

#include "stream/areas/CPluralArea.h"

enum MultiAreaStatus : int32_t {
  kErrMultiAreaAlreadyOpen = -31807,
  kErrMultiAreaAddNotOpen = -31808,
  kErrMultiAreaRegisterNotOpen = -31809,
  kErrMultiAreaIndexNotOpen = -31810,
  kErrMultiAreaIndexSize = -31811,
  kErrMultiAreaIndexNotFound = -31812,
  kErrMultiAreaOpenAlloc = -21415,
  kErrMultiAreaAddAlloc = -21416,
};

/// Owns every sub-area added to it; Close (and the destructor) deletes them. A sub-area's piece count is taken
/// when it is added, so it must not change afterwards.
class CMultiPluralArea : public CPluralArea {
 public:
  CMultiPluralArea() = default;
  ~CMultiPluralArea() override { Close(); }

  /// A table of 2 sub-areas.
  [[nodiscard]] int32_t Open();
  /// Deletes the sub-areas and frees the table.
  void Close();

  /// Appends `area` and takes it over; a full table doubles. On failure the area stays the caller's.
  [[nodiscard]] int32_t Add(CPluralArea* area);

  /// The total piece count of the sub-areas.
  [[nodiscard]] int32_t Register(uint32_t* count) override;
  /// Piece i counted across the sub-areas; a sub-area's own error comes back unchanged.
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;

  uint32_t AreaCount() const { return m_udwAreas; }
  uint32_t Capacity() const { return m_udwCapacity; }

 private:
  struct SubArea {
    CPluralArea* area;
    uint32_t count;
  };

  // The first tables live in the object: an access unit rarely needs more, and one is made for every packet.
  static constexpr uint32_t kInlineAreas = 8;

  SubArea* m_pTable = nullptr;  // m_Inline or m_pGrown; null while closed
  SubArea m_Inline[kInlineAreas];
  std::unique_ptr<SubArea[]> m_pGrown;
  uint32_t m_udwTotal = 0;
  uint32_t m_udwAreas = 0;
  uint32_t m_udwCapacity = 0;
};
