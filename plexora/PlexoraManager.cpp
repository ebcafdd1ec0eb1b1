#include "plexora/PlexoraManager.h"

#include <cstring>
#include <new>

#include "manager/CEncObject.h"
#include "manager/CManParam.h"
#include "manager/CManStatus.h"
#include "manager/ManagerRecord.h"
#include "manager/ManagerStatus.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"
#include "platform/sys/SharedMemory.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;
namespace sys = qv::sys;
namespace mgr = qv::manager;

namespace qv::plexora {

// The parameter part ends where the status part begins. The view over it has room for four board descriptions,
// the last of which reaches into the status part; the program never scans boards, so they stay unwritten.
static_assert(kPlexoraStatusOffset + sizeof(mgr::SqvManStatusArea) <= kPlexoraManagerRecordSize);
static_assert(offsetof(mgr::SqvManParamArea, desc) < kPlexoraStatusOffset);

PlexoraManager::PlexoraManager(const char* mapName, const char* keyPath, int32_t* status) {
  const char* name = mapName ? mapName : kPlexoraManagerMapName;
  const char* key = keyPath ? keyPath : kPlexoraKeyPath;
  int32_t rc = 0;
  bool filled = false;
  // The first process fills the record under the creation lock, so no other process sees it half-made.
  auto fill = [&](void* data, size_t) {
    filled = true;
    rc = CreateViews(static_cast<uint8_t*>(data), key, true);
    return true;
  };
  m_hMappedFile = sys::SharedMemory::Create(name, kPlexoraManagerRecordSize, nullptr, fill);
  if (!m_hMappedFile) {
    *status = LogError(mgr::kErrMapOpen, "Mapped file open failed (%d)\n", sys::GetLastError());
    m_pStatus.reset();
    m_pParam.reset();
    return;
  }
  auto* view = static_cast<uint8_t*>(m_hMappedFile->Data());
  if (!view) {
    *status = LogError(mgr::kErrMapView, "Cannot get pointer1 from mapped file(%d)\n", sys::GetLastError());
    m_pStatus.reset();
    m_pParam.reset();
    m_hMappedFile.reset();
    return;
  }
  m_isFirst = filled;
  // The fill's views pointed at the block while it was made; the mapping shows the same bytes.
  m_pStatus.reset();
  m_pParam.reset();
  int32_t viewRc = CreateViews(view, key, false);
  if (rc == 0) rc = viewRc;
  if (m_pStatus) m_pStatus->AttachMapping(m_hMappedFile.get());
  if (rc != 0) {
    m_pStatus.reset();
    m_pParam.reset();
  }
  *status = rc;
}

int32_t PlexoraManager::CreateViews(uint8_t* view, const char* key, bool first) {
  int32_t rc = 0;
  m_pParam.reset(first ? new (std::nothrow) CManParam(view, sys::HKEY_LOCAL_MACHINE, key, &rc)
                       : new (std::nothrow) CManParam(view, &rc));
  if (!m_pParam)
    return LogError(first ? mgr::kErrAllocManParamFirst : mgr::kErrAllocManParam,
                    "Cannot alloc memory for CManParam\n");
  if (rc != 0) return rc;
  uint8_t* statusPart = view + kPlexoraStatusOffset;
  m_pStatus.reset(first ? new (std::nothrow) CManStatus(statusPart, nullptr, true, &rc)
                        : new (std::nothrow) CManStatus(statusPart, nullptr, &rc));
  if (!m_pStatus)
    return LogError(first ? mgr::kErrAllocManStatusFirst : mgr::kErrAllocManStatus,
                    "Cannot alloc memory for CManStatus\n");
  if (rc == 0 && first) {
    // the program's own version record in place of the manager library's
    auto* area = reinterpret_cast<mgr::SqvManStatusArea*>(statusPart);
    std::memset(area->info.szVersion, 0, sizeof(area->info.szVersion));
    std::strcpy(area->info.szVersion, kPlexoraManagerVersion);
    area->info.udwMinorVersion = kPlexoraMinorVersion;
    area->info.udwMajorVersion = kPlexoraMajorVersion;
    area->info.udwVersion = 0;
    area->info.udwCompileNo = kPlexoraCompileNo;
  }
  return rc;
}

PlexoraManager::~PlexoraManager() {
  m_reaper.Drain();
  m_pStatus.reset();
  m_pParam.reset();
  m_hMappedFile.reset();
}

const uint8_t* PlexoraManager::Record() const {
  return m_hMappedFile ? static_cast<const uint8_t*>(m_hMappedFile->Data()) : nullptr;
}

int32_t PlexoraManager::CreateEncObject(const STSCondition* cond, MuxEncObject** out) {
  *out = nullptr;
  int32_t rc = 0;
  // The framework's encoder object carries the job's status and thread slots; its parameters hold the job's
  // transport-stream content.
  auto* object = new (std::nothrow) CEncObject(m_pParam.get(), cond, &rc);
  if (!object) return LogError(mgr::kErrAllocMUXEncObject, "Cannot alloc memory for CEncObject\n");
  if (rc != 0) {
    delete object;
    return rc;
  }
  auto* job = new (std::nothrow) MuxEncObject(object);
  if (!job) {
    delete object;
    return LogError(mgr::kErrAllocMUXEncObject, "Cannot alloc memory for CEncObject\n");
  }
  rc = m_pStatus ? m_pStatus->RegistEncObject(object) : mgr::kErrManStatusRegistEnc;
  if (rc != 0) {
    delete job;
    delete object;
    return rc;
  }
  *out = job;
  return 0;
}

int32_t PlexoraManager::EndEncObject(MuxEncObject* object) {
  if (!object) return LogError(mgr::kErrIllegalEncObjectUnregist, "CManStatus::Illegal Enc Object\n");
  int32_t rc = m_pStatus ? m_pStatus->UnregistEncObject(object->m_pObject) : mgr::kErrManStatusUnregistEnc;
  if (rc != 0) return rc;
  m_reaper.Release(object->m_pObject);
  delete object;
  return 0;
}

}  // namespace qv::plexora
