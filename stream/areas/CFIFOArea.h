#pragma once
// The area that an encode-FIFO stream builds per read: pieces straight in the encode blocks. Deleting it tells
// the encode FIFO, piece by piece, that those bytes are consumed.

#include <cstdint>

#include "stream/areas/BlockTable.h"
#include "stream/areas/CPluralArea.h"

class CEncodeBlock;
class CEncodeFIFO;

enum FIFOAreaStatus : int32_t {
  kErrFIFOAreaOpenAlloc = -21403,
  kErrFIFOAreaAddNoTable = -21404,
  kErrFIFOAreaAddAlloc = -21405,
  kErrFIFOAreaDelNoTable = -21406,
  kErrFIFOAreaDelEmpty = -21407,
  kErrFIFOAreaIndexNoTable = -21408,
  kErrFIFOAreaIndexRange = -21409,
  kErrFIFOAreaIndex4NoTable = -21410,
  kErrFIFOAreaIndex4Range = -21411,
};

/// Usable between Open and Close; the destructor closes. Close dismisses every entry to the encode FIFO, so the
/// FIFO must outlive the area.
class CFIFOArea : public CPluralArea {
 public:
  CFIFOArea() = default;
  ~CFIFOArea() override { Close(); }

  /// An empty table of 16 entries over `fifo`. On an area still open, the old entries are dismissed first.
  [[nodiscard]] int32_t Open(CEncodeFIFO* fifo);
  /// Dismisses each entry (results ignored: nothing is left to do about them here) and frees the table.
  void Close();

  [[nodiscard]] int32_t Add(CEncodeBlock* block, uint8_t* data, uint32_t size, uint32_t media);
  /// Removes the last entry without dismissing it: a read that gives its pieces back.
  [[nodiscard]] int32_t Del();

  /// The entry count; always succeeds.
  [[nodiscard]] int32_t Register(uint32_t* count) override;
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;
  /// The same, with the entry's block.
  [[nodiscard]] int32_t Index(uint32_t i, CEncodeBlock** block, uint8_t** data, uint32_t* size);

  uint32_t Capacity() const { return m_table.Capacity(); }

 private:
  CEncodeFIFO* m_pFIFO = nullptr;
  qv::stream::BlockTable<CEncodeBlock> m_table;
};
