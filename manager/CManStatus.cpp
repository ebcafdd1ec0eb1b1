#include "manager/CManStatus.h"

#include <cstring>

#include "manager/ManagerLog.h"
#include "manager/ManagerStatus.h"
#include "manager/ObjectToken.h"
#include "platform/sys/SharedMemory.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;

namespace {


constexpr const char kNullArea[] = "Given parameter area is NULL";

}  // namespace

/// Orders table updates between processes; without a mapping (a bare view in tests) it does nothing.
class CManStatus::TableLock {
 public:
  explicit TableLock(qv::sys::SharedMemory* mapping) : m_mapping(mapping) {
    if (m_mapping) m_mapping->Lock();
  }
  ~TableLock() {
    if (m_mapping) m_mapping->Unlock();
  }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;

 private:
  qv::sys::SharedMemory* m_mapping;
};

CManStatus::CManStatus(void* area, qv::sys::SharedMemory* mapping, int32_t* status)
    : m_pArea(static_cast<SqvManStatusArea*>(area)), m_pMapping(mapping) {
  *status = m_pArea ? kOk : LogFailure(kErrManStatusCtor, kNullArea);
}

CManStatus::CManStatus(void* area, qv::sys::SharedMemory* mapping, bool initialise, int32_t* status)
    : m_pArea(static_cast<SqvManStatusArea*>(area)), m_pMapping(mapping) {
  if (!m_pArea) {
    *status = LogFailure(kErrManStatusCtorInit, kNullArea);
    return;
  }
  if (initialise) {
    std::memset(m_pArea, 0, sizeof(SqvManStatusArea));
    m_pArea->wMaxBoard = kMaxBoard;
    m_pArea->wMaxEnc = kMaxEnc;
    SqvManagerInfo& info = m_pArea->info;
    std::strcpy(info.szVersion, kManagerVersion);
    info.udwMinorVersion = kManagerMinorVersion;
    info.udwMajorVersion = kManagerMajorVersion;
    info.udwVersion = 0;
    info.udwCompileNo = kManagerCompileNo;
    std::strcpy(info.szCopyright, kManagerCopyright);
  }
  *status = kOk;
}

uint32_t CManStatus::LiveSlot(uint32_t* slot) const {
  uint32_t token = *slot;
  if (token != 0 && !TokenOwnerAlive(token)) {
    // The process that registered this object has died: its slot is free again.
    *slot = 0;
    token = 0;
  }
  return token;
}

int32_t CManStatus::GetManagerInfo(SqvManagerInfo* out) const {
  if (!m_pArea) return LogFailure(kErrManStatusManagerInfo, kNullArea);
  std::memcpy(out, &m_pArea->info, sizeof(SqvManagerInfo));
  return kOk;
}

int32_t CManStatus::CountBoardObjects(uint16_t* out) const {
  if (!m_pArea) return LogFailure(kErrManStatusCountBoard, kNullArea);
  TableLock lock(m_pMapping);
  uint16_t n = 0;
  for (int i = 0; i < m_pArea->wMaxBoard && i < kMaxBoard; ++i) n += LiveSlot(&m_pArea->ppBObj[i]) != 0;
  *out = n;
  return kOk;
}

int32_t CManStatus::CountEncObjects(uint16_t* out) const {
  if (!m_pArea) return LogFailure(kErrManStatusCountEnc, kNullArea);
  TableLock lock(m_pMapping);
  uint16_t n = 0;
  for (int i = 0; i < m_pArea->wMaxEnc && i < kMaxEnc; ++i) n += LiveSlot(&m_pArea->ppEObj[i]) != 0;
  *out = n;
  return kOk;
}

bool CManStatus::IsBoardSlotSet(uint32_t qvid) const {
  if (!m_pArea || qvid >= static_cast<uint32_t>(kMaxBoard)) return false;
  TableLock lock(m_pMapping);
  return LiveSlot(&m_pArea->ppBObj[qvid]) != 0;
}

int32_t CManStatus::RegistBoardObject(uint32_t qvid, const void* object) {
  if (!m_pArea) return LogFailure(kErrManStatusRegistBoard, kNullArea);
  TableLock lock(m_pMapping);
  if (qvid < static_cast<uint32_t>(m_pArea->wMaxBoard) && qvid < static_cast<uint32_t>(kMaxBoard) &&
      LiveSlot(&m_pArea->ppBObj[qvid]) == 0) {
    if (uint32_t token = AcquireToken(object)) {
      m_pArea->ppBObj[qvid] = token;
      return kOk;
    }
  }
  return LogFailure(kErrNoSpaceBoardObject, "CManStatus::There is no space to regist Board Object");
}

int32_t CManStatus::UnregistBoardObject(const void* object) {
  if (!m_pArea) return LogFailure(kErrManStatusUnregistBoard, kNullArea);
  TableLock lock(m_pMapping);
  uint32_t token = TokenOf(object);
  for (int i = 0; token != 0 && i < m_pArea->wMaxBoard && i < kMaxBoard; ++i) {
    if (m_pArea->ppBObj[i] == token) {
      m_pArea->ppBObj[i] = 0;
      ReleaseToken(object);
      return kOk;
    }
  }
  return LogFailure(kErrIllegalBoardObject, "CManStatus::Illegal Board Object");
}

int32_t CManStatus::RegistEncObject(const void* object) {
  if (!m_pArea) return LogFailure(kErrManStatusRegistEnc, kNullArea);
  TableLock lock(m_pMapping);
  for (int i = 0; i < m_pArea->wMaxEnc && i < kMaxEnc; ++i) {
    if (LiveSlot(&m_pArea->ppEObj[i]) == 0) {
      uint32_t token = AcquireToken(object);
      if (token == 0) break;
      m_pArea->ppEObj[i] = token;
      return kOk;
    }
  }
  return LogFailure(kErrNoSpaceEncObject, "CManStatus::There is no space to regist Enc Object");
}

int32_t CManStatus::UnregistEncObject(const void* object) {
  if (!m_pArea) return LogFailure(kErrManStatusUnregistEnc, kNullArea);
  TableLock lock(m_pMapping);
  uint32_t token = TokenOf(object);
  for (int i = 0; token != 0 && i < m_pArea->wMaxEnc && i < kMaxEnc; ++i) {
    if (m_pArea->ppEObj[i] == token) {
      m_pArea->ppEObj[i] = 0;
      ReleaseToken(object);
      return kOk;
    }
  }
  return LogFailure(kErrIllegalEncObjectUnregist, "CManStatus::Illegal Enc Object");
}

int32_t CManStatus::CheckEncObject(const void* object) const {
  if (!m_pArea) return LogFailure(kErrManStatusCheckEnc, kNullArea);
  TableLock lock(m_pMapping);
  uint32_t token = TokenOf(object);
  for (int i = 0; token != 0 && i < m_pArea->wMaxEnc && i < kMaxEnc; ++i) {
    if (m_pArea->ppEObj[i] == token) return kOk;
  }
  return LogFailure(kErrIllegalEncObject, "CManStatus::Illegal Enc Object");
}

const void* CManStatus::BoardObjectAt(uint32_t qvid) const {
  if (!m_pArea || qvid >= static_cast<uint32_t>(kMaxBoard)) return nullptr;
  TableLock lock(m_pMapping);
  uint32_t token = LiveSlot(&m_pArea->ppBObj[qvid]);
  return token ? ObjectOf(token) : nullptr;
}

bool CManStatus::IsBoardObject(const void* object) const {
  if (!m_pArea) return false;
  TableLock lock(m_pMapping);
  uint32_t token = TokenOf(object);
  for (int i = 0; token != 0 && i < m_pArea->wMaxBoard && i < kMaxBoard; ++i) {
    if (m_pArea->ppBObj[i] == token) return true;
  }
  return false;
}

int32_t CManStatus::Dump() const {
  if (!m_pArea) return LogFailure(kErrManStatusDump, kNullArea);
  const SqvManagerInfo& info = m_pArea->info;
  g_LogObject.PrintTrace("= CManStatus::Internal data dump ==========\n");
  g_LogObject.PrintTrace("- DumpSqvManagerInfo --------\n");
  g_LogObject.PrintTrace("szVersion = %s\n", info.szVersion);
  g_LogObject.PrintTrace("udwMinorVersion = 0x%08X\n", info.udwMinorVersion);
  g_LogObject.PrintTrace("udwMajorVersion = 0x%08X\n", info.udwMajorVersion);
  g_LogObject.PrintTrace("udwVersion = 0x%08X\n", info.udwVersion);
  g_LogObject.PrintTrace("udwCompileNo = 0x%08X\n", info.udwCompileNo);
  g_LogObject.PrintTrace("szCopyright = %s\n", info.szCopyright);
  for (int i = 0; i < kMaxBoard; ++i) g_LogObject.PrintTrace("ppBObj[ %d ] = 0x%08X\n", i, m_pArea->ppBObj[i]);
  g_LogObject.PrintTrace("wMaxBoard = 0x%08X\n", m_pArea->wMaxBoard);
  for (int i = 0; i < kMaxEnc; ++i) g_LogObject.PrintTrace("ppEObj[ %d ] = 0x%08X\n", i, m_pArea->ppEObj[i]);
  g_LogObject.PrintTrace("wMaxEnc = 0x%08X\n", m_pArea->wMaxEnc);
  return kOk;
}
