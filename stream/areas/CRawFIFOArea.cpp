#include "stream/areas/CRawFIFOArea.h"

#include "stream/fifo/CRawFIFO.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;
using Table = qv::stream::BlockTable<CRawBlock>;

int32_t CRawFIFOArea::Open(CRawFIFO* fifo) {
  Close();
  if (m_table.Open() != Table::Result::kOk)
    return LogError(kErrRawFIFOAreaOpenAlloc, "Error! Cannot Memory Allocate! (CRawFIFOArea::Open)");
  m_pFIFO = fifo;
  return 0;
}

void CRawFIFOArea::Close() {
  if (m_pFIFO) {
    m_table.Drain([this](const Table::Entry& e) { (void)m_pFIFO->DismissAudio(e.block, e.data, e.size, e.media); });
    m_pFIFO = nullptr;
  }
  m_table.Free();
}

int32_t CRawFIFOArea::Add(CRawBlock* block, uint8_t* data, uint32_t size, uint32_t media) {
  switch (m_table.Add({block, data, size, media})) {
    case Table::Result::kOk:
      return 0;
    case Table::Result::kNoTable:
      return LogError(kErrRawFIFOAreaAddNoTable, "Error! Buffer is not Allocated! (CRawFIFOArea::Add)");
    default:
      return LogError(kErrRawFIFOAreaAddAlloc, "Error! Cannot Memory Allocate! (CRawFIFOArea::Add)");
  }
}

int32_t CRawFIFOArea::Del() {
  switch (m_table.Del()) {
    case Table::Result::kOk:
      return 0;
    case Table::Result::kNoTable:
      return LogError(kErrRawFIFOAreaDelNoTable, "Error! Buffer is not Allocated! (CRawFIFOArea::Del)");
    default:
      return LogError(kErrRawFIFOAreaDelEmpty, "Error! Don't Found Data! (CRawFIFOArea::Del)");
  }
}

int32_t CRawFIFOArea::Register(uint32_t* count) {
  *count = m_table.Count();
  return 0;
}

int32_t CRawFIFOArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  Table::Entry e{};
  switch (m_table.At(i, &e)) {
    case Table::Result::kOk:
      *data = e.data;
      *size = e.size;
      return 0;
    case Table::Result::kNoTable:
      // The message lacks its closing parenthesis in the log as it always has.
      return LogError(kErrRawFIFOAreaIndexNoTable, "Error! Buffer is not Allocated! (CRawFIFOArea::Index");
    default:
      return LogError(kErrRawFIFOAreaIndexRange, "Error! Don't Found Data! (CRawFIFOArea::Index)");
  }
}

int32_t CRawFIFOArea::Index(uint32_t i, CRawBlock** block, uint8_t** data, uint32_t* size) {
  Table::Entry e{};
  switch (m_table.At(i, &e)) {
    case Table::Result::kOk:
      *block = e.block;
      *data = e.data;
      *size = e.size;
      return 0;
    case Table::Result::kNoTable:
      return LogError(kErrRawFIFOAreaIndex4NoTable, "Error! Buffer is not Allocated! (CRawFIFOArea::Index");
    default:
      return LogError(kErrRawFIFOAreaIndex4Range, "Error! Don't Found Data! (CRawFIFOArea::Index)");
  }
}
