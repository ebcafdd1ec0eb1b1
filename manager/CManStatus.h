#pragma once
// A view over the status part of the shared manager record: the manager's version record and the tables of open
// board objects and live encoder objects of every process. The tables hold tokens (ObjectToken.h), so another
// process's object is never taken for one of ours and a dead process's slots are reclaimed.

#include <cstdint>

#include "manager/ManagerRecord.h"

namespace qv::sys {
class SharedMemory;
}

class CManStatus {
 public:
  /// A view only. `mapping` (may be null) provides the cross-process lock that orders table updates.
  CManStatus(void* area, qv::sys::SharedMemory* mapping, int32_t* status);
  /// With `initialise`: zeroes the part, sets the table sizes and writes the version record.
  CManStatus(void* area, qv::sys::SharedMemory* mapping, bool initialise, int32_t* status);

  [[nodiscard]] int32_t GetManagerInfo(SqvManagerInfo* out) const;
  [[nodiscard]] int32_t CountBoardObjects(uint16_t* out) const;
  [[nodiscard]] int32_t CountEncObjects(uint16_t* out) const;
  [[nodiscard]] int32_t RegistBoardObject(uint32_t qvid, const void* object);
  [[nodiscard]] int32_t UnregistBoardObject(const void* object);
  [[nodiscard]] int32_t RegistEncObject(const void* object);
  [[nodiscard]] int32_t UnregistEncObject(const void* object);
  [[nodiscard]] int32_t CheckEncObject(const void* object) const;
  /// The board object of this process registered at `qvid`, or null.
  const void* BoardObjectAt(uint32_t qvid) const;
  /// True when `object` is an open board object of this process.
  bool IsBoardObject(const void* object) const;
  /// True when the board's slot is held by a live object of any process.
  bool IsBoardSlotSet(uint32_t qvid) const;
  /// Table updates from now on take the mapping's cross-process lock.
  void AttachMapping(qv::sys::SharedMemory* mapping) { m_pMapping = mapping; }
  int32_t Dump() const;

 private:
  class TableLock;
  /// A slot's token, or 0 when it is free or its owner has died (the slot is then cleared).
  uint32_t LiveSlot(uint32_t* slot) const;

  qv::manager::SqvManStatusArea* m_pArea = nullptr;
  qv::sys::SharedMemory* m_pMapping = nullptr;
};
