#include "stream/areas/CFIFOArea.h"

#include "stream/fifo/CEncodeFIFO.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;
using Table = qv::stream::BlockTable<CEncodeBlock>;

int32_t CFIFOArea::Open(CEncodeFIFO* fifo) {
  Close();
  if (m_table.Open() != Table::Result::kOk)
    return LogError(kErrFIFOAreaOpenAlloc, "Error! Cannot Memory Allocate! (CFIFOArea::Open)");
  m_pFIFO = fifo;
  return 0;
}

void CFIFOArea::Close() {
  if (m_pFIFO) {
    m_table.Drain([this](const Table::Entry& e) { (void)m_pFIFO->DismissBlock(e.block, e.data, e.size, e.media); });
    m_pFIFO = nullptr;
  }
  m_table.Free();
}

int32_t CFIFOArea::Add(CEncodeBlock* block, uint8_t* data, uint32_t size, uint32_t media) {
  switch (m_table.Add({block, data, size, media})) {
    case Table::Result::kOk:
      return 0;
    case Table::Result::kNoTable:
      return LogError(kErrFIFOAreaAddNoTable, "Error! Buffer is not Allocated! (CFIFOArea::Add)");
    default:
      return LogError(kErrFIFOAreaAddAlloc, "Error! Cannot Memory Allocate! (CFIFOArea::Add)");
  }
}

int32_t CFIFOArea::Del() {
  switch (m_table.Del()) {
    case Table::Result::kOk:
      return 0;
    case Table::Result::kNoTable:
      return LogError(kErrFIFOAreaDelNoTable, "Error! Buffer is not Allocated! (CFIFOArea::Del)");
    default:
      return LogError(kErrFIFOAreaDelEmpty, "Error! Don't Found Data! (CFIFOArea::Del)");
  }
}

int32_t CFIFOArea::Register(uint32_t* count) {
  *count = m_table.Count();
  return 0;
}

int32_t CFIFOArea::Index(uint32_t i, uint8_t** data, uint32_t* size) {
  Table::Entry e{};
  switch (m_table.At(i, &e)) {
    case Table::Result::kOk:
      *data = e.data;
      *size = e.size;
      return 0;
    case Table::Result::kNoTable:
      // The message lacks its closing parenthesis in the log as it always has.
      return LogError(kErrFIFOAreaIndexNoTable, "Error! Buffer is not Allocated! (CFIFOArea::Index");
    default:
      return LogError(kErrFIFOAreaIndexRange, "Error! Don't Found Data! (CFIFOArea::Index)");
  }
}

int32_t CFIFOArea::Index(uint32_t i, CEncodeBlock** block, uint8_t** data, uint32_t* size) {
  Table::Entry e{};
  switch (m_table.At(i, &e)) {
    case Table::Result::kOk:
      *block = e.block;
      *data = e.data;
      *size = e.size;
      return 0;
    case Table::Result::kNoTable:
      return LogError(kErrFIFOAreaIndex4NoTable, "Error! Buffer is not Allocated! (CFIFOArea::Index");
    default:
      return LogError(kErrFIFOAreaIndex4Range, "Error! Don't Found Data! (CFIFOArea::Index)");
  }
}
