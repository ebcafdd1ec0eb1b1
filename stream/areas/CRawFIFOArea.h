#pragma once
// The area that the raw audio stream builds per read: pieces straight in the raw FIFO's audio blocks. Deleting
// it tells the raw FIFO, piece by piece, that those bytes are consumed.

#include <cstdint>

#include "stream/areas/BlockTable.h"
#include "stream/areas/CPluralArea.h"

class CRawBlock;
class CRawFIFO;

enum RawFIFOAreaStatus : int32_t {
  kErrRawFIFOAreaOpenAlloc = -21248,
  kErrRawFIFOAreaAddNoTable = -21249,
  kErrRawFIFOAreaAddAlloc = -21250,
  kErrRawFIFOAreaDelNoTable = -21251,
  kErrRawFIFOAreaDelEmpty = -31648,
  kErrRawFIFOAreaIndexNoTable = -21252,
  kErrRawFIFOAreaIndexRange = -31649,
  kErrRawFIFOAreaIndex4NoTable = -21253,
  kErrRawFIFOAreaIndex4Range = -31650,
};

/// Usable between Open and Close; the destructor closes. Close dismisses every entry to the raw FIFO
/// (CRawFIFO::DismissAudio), so the FIFO must outlive the area. Entries carry medium 1 (audio).
class CRawFIFOArea : public CPluralArea {
 public:
  CRawFIFOArea() = default;
  ~CRawFIFOArea() override { Close(); }

  /// An empty table of 16 entries over `fifo`. On an area still open, the old entries are dismissed first.
  [[nodiscard]] int32_t Open(CRawFIFO* fifo);
  /// Dismisses each entry (results ignored) and frees the table.
  void Close();

  [[nodiscard]] int32_t Add(CRawBlock* block, uint8_t* data, uint32_t size, uint32_t media);
  /// Removes the last entry without dismissing it.
  [[nodiscard]] int32_t Del();

  /// The entry count; always succeeds.
  [[nodiscard]] int32_t Register(uint32_t* count) override;
  [[nodiscard]] int32_t Index(uint32_t i, uint8_t** data, uint32_t* size) override;
  /// The same, with the entry's block.
  [[nodiscard]] int32_t Index(uint32_t i, CRawBlock** block, uint8_t** data, uint32_t* size);

  uint32_t Capacity() const { return m_table.Capacity(); }

 private:
  CRawFIFO* m_pFIFO = nullptr;
  qv::stream::BlockTable<CRawBlock> m_table;
};
