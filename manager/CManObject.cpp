/*
 * Maps a named shared-memory record, lays a parameter view and a status view over it, and manages
 * the lifetime of board and encoder objects through them. Creation follows one pattern: construct
 * the object, read the code its constructor wrote through a pointer, then register it with the
 * status view, deleting it if either step fails. Deletion runs the other way, and an object is let
 * go only once it has been unregistered. The views point into the mapping, so they are deleted
 * before it is released.
 */
#include "manager/CManObject.h"

#include <cstring>
#include <new>

#include "manager/CBoardObject.h"
#include "manager/CEncObject.h"
#include "manager/ManagerStatus.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"
#include "platform/sys/SharedMemory.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;
namespace sys = qv::sys;

// A null argument selects the default name or key. Every exit writes `*status`, since a
// constructor cannot return a code. The key matters only to the process that fills the record; one
// that attaches never reads it.
CManObject::CManObject(const char* mapName, const char* keyPath, int32_t* status) {
  const char* name = mapName ? mapName : kManagerMapName;
  const char* key = keyPath ? keyPath : kManagerKeyPath;

  // The first process fills the record inside the creation, under the mapping's creation lock, so a second
  // process that maps it at the same moment never sees it half-initialised.
  int32_t rc = kOk;
  // Set by the callback itself, so it tells whether this process initialised the record. If it
  // did, the views already exist and `rc` holds their result; if not, they are made after the
  // mapping.
  bool filled = false;
  auto fill = [&](void* data, size_t) {
    filled = true;
    rc = CreateViews(static_cast<uint8_t*>(data), key, true);
    return true;  // a failed fill still leaves a valid record of defaults; the status tells the caller
  };
  bool existed = false;
  m_hMappedFile = sys::SharedMemory::Create(name, kManagerRecordSize, &existed, fill);
  if (!m_hMappedFile) {
    g_LogObject.PrintError("# Error: %d : ", kErrMapOpen);
    g_LogObject.PrintError("Mapped file open failed (%d)\n", sys::GetLastError());
    // Had the fill run before the creation failed, its views would point at memory that is no
    // longer mapped.
    DeleteViews();
    *status = kErrMapOpen;
    return;
  }
  m_isFirst = filled;
  uint8_t* view = static_cast<uint8_t*>(m_hMappedFile->Data());
  if (!view) {
    g_LogObject.PrintError("# Error: %d : ", kErrMapView);
    g_LogObject.PrintError("Cannot get pointer1 from mapped file(%d)\n", sys::GetLastError());
    DeleteViews();
    m_hMappedFile.reset();
    *status = kErrMapView;
    return;
  }
  std::strncpy(m_szMapName, name, sizeof(m_szMapName) - 1);
  if (!filled) rc = CreateViews(view, key, false);
  // The views of the fill pointed at the block while it was being created; the mapping gives the same bytes.
  m_pParamCont = view;
  m_pStatusCont = view + kStatusPartOffset;
  // The status view gets a raw pointer; ownership of the mapping stays with `m_hMappedFile`.
  if (m_pStatus) m_pStatus->AttachMapping(m_hMappedFile.get());

  // After a failure the mapping stays until the destructor, but both view pointers are null, which
  // the other methods test for.
  if (rc != kOk) DeleteViews();
  *status = rc;
}

// Builds the parameter view, then the status view, and stops at the first failure. Whatever was
// built stays in the members, even a view whose constructor reported an error, so the caller must
// run DeleteViews when the result is not kOk.
int32_t CManObject::CreateViews(uint8_t* view, const char* key, bool first) {
  int32_t rc = kOk;
  m_pParam = first ? new (std::nothrow) CManParam(view, sys::HKEY_LOCAL_MACHINE, key, &rc)
                   : new (std::nothrow) CManParam(view, &rc);
  if (!m_pParam) {
    rc = first ? kErrAllocManParamFirst : kErrAllocManParam;
    g_LogObject.PrintError("# Error: %d : ", rc);
    g_LogObject.PrintError("Cannot alloc memory for CManParam\n");
    return rc;
  }
  if (rc != kOk) return rc;
  uint8_t* statusPart = view + kStatusPartOffset;
  m_pStatus = first ? new (std::nothrow) CManStatus(statusPart, nullptr, true, &rc)
                    : new (std::nothrow) CManStatus(statusPart, nullptr, &rc);
  if (!m_pStatus) {
    rc = first ? kErrAllocManStatusFirst : kErrAllocManStatus;
    g_LogObject.PrintError("# Error: %d : ", rc);
    g_LogObject.PrintError("Cannot alloc memory for CManStatus\n");
  }
  return rc;
}

// Deletes in reverse order of creation. Clearing the pointers makes a second call harmless, as
// when the destructor follows a failed construction.
void CManObject::DeleteViews() {
  delete m_pStatus;
  m_pStatus = nullptr;
  delete m_pParam;
  m_pParam = nullptr;
}

CManObject::~CManObject() {
  // Must come first: encoder objects handed to the reaper were constructed with `m_pParam`, which
  // the next step deletes.
  m_reaper.Drain();
  DeleteViews();
  m_pStatusCont = nullptr;
  m_pParamCont = nullptr;
  m_hMappedFile.reset();
}

// `*out` stays null unless the board was both constructed and registered.
int32_t CManObject::CreateBoardObject(uint32_t qvid, SqvmanHandle* device, const SqvAllParam* param,
                                      CBoardObject** out) {
  *out = nullptr;
  int32_t rc = kOk;
  auto* board = new (std::nothrow) CBoardObject(qvid, device, param, m_pParam, &rc);
  if (!board) {
    g_LogObject.PrintError("# Error: %d : ", kErrAllocBoardObject);
    g_LogObject.PrintError("Cannot alloc memory for CBoardObject\n");
    return kErrAllocBoardObject;
  }
  if (rc == kOk) rc = m_pStatus ? m_pStatus->RegistBoardObject(qvid, board) : kErrManStatusRegistBoard;
  if (rc != kOk) {
    delete board;
    return rc;
  }
  *out = board;
  return kOk;
}

// Unregistering first means a lookup no longer finds the board when its memory goes. If that
// fails, the board is left alive and the code returned.
int32_t CManObject::DeleteBoardObject(CBoardObject* board) {
  int32_t rc = m_pStatus ? m_pStatus->UnregistBoardObject(board) : kErrManStatusUnregistBoard;
  if (rc == kOk) delete board;
  return rc;
}

CBoardObject* CManObject::FindBoardObject(const void* handle) const {
  // The handle is only compared with the registered boards before the cast, so an unknown one
  // gives null.
  if (!handle || !m_pStatus || !m_pStatus->IsBoardObject(handle)) return nullptr;
  return static_cast<CBoardObject*>(const_cast<void*>(handle));
}

CBoardObject* CManObject::FindBoardObjectAt(uint32_t qvid) const {
  const void* object = m_pStatus ? m_pStatus->BoardObjectAt(qvid) : nullptr;
  return static_cast<CBoardObject*>(const_cast<void*>(object));
}

// Shared end of the three encoder creators; takes over `object` and deletes it on failure.
int32_t CManObject::RegisterEncObject(CEncObject* object, int32_t rc, int32_t allocCode, CEncObject** out) {
  // Tested before `rc`, because a failed allocation never runs the constructor: `rc` is then still
  // kOk and only the null pointer shows the failure, reported as `allocCode`.
  if (!object) {
    g_LogObject.PrintError("# Error: %d : ", allocCode);
    g_LogObject.PrintError("Cannot alloc memory for CEncObject\n");
    return allocCode;
  }
  if (rc == kOk) rc = m_pStatus ? m_pStatus->RegistEncObject(object) : kErrManStatusRegistEnc;
  if (rc != kOk) {
    delete object;
    return rc;
  }
  *out = object;
  return kOk;
}

int32_t CManObject::CreateRTEncObject(const SqvEncConditionRT* cond, const SDMA_FIFO* dmaFifo,
                                      const CBoardObject* board, CEncObject** out) {
  *out = nullptr;
  int32_t rc = kOk;
  auto* object =
      new (std::nothrow) CEncObject(m_pParam, board ? board->Param() : nullptr, cond, dmaFifo, &rc);
  return RegisterEncObject(object, rc, kErrAllocRTEncObject, out);
}

int32_t CManObject::CreateOFFEncObject(const SqvEncConditionOFF* cond, const SDMA_FIFO* dmaFifo,
                                       const SRAW_FIFO* rawFifo, const CBoardObject* board, CEncObject** out) {
  *out = nullptr;
  int32_t rc = kOk;
  auto* object =
      new (std::nothrow) CEncObject(m_pParam, board ? board->Param() : nullptr, cond, dmaFifo, rawFifo, &rc);
  return RegisterEncObject(object, rc, kErrAllocOFFEncObject, out);
}

int32_t CManObject::CreateMUXEncObject(const SqvEncConditionMUX* cond, CEncObject** out) {
  *out = nullptr;
  int32_t rc = kOk;
  auto* object = new (std::nothrow) CEncObject(m_pParam, cond, &rc);
  return RegisterEncObject(object, rc, kErrAllocMUXEncObject, out);
}

int32_t CManObject::DeleteEncObject(CEncObject* object) {
  int32_t rc = m_pStatus ? m_pStatus->UnregistEncObject(object) : kErrManStatusUnregistEnc;
  // Unlike a board, the encoder is not deleted here but passed to the reaper, which the destructor
  // drains.
  if (rc == kOk) m_reaper.Release(object);
  return rc;
}

int32_t CManObject::CheckEncObject(const void* object) const {
  // Without a status view nothing can be registered, so every pointer counts as illegal.
  if (!m_pStatus) return kErrIllegalEncObject;
  return m_pStatus->CheckEncObject(object);
}

void CManObject::Dump() const {
  g_LogObject.PrintTrace("m_szMapName = %s\n", m_szMapName);
  g_LogObject.PrintTrace("m_hMappedFile = 0x%08X\n", static_cast<const void*>(m_hMappedFile.get()));
  g_LogObject.PrintTrace("m_pParamCont = 0x%08X\n", static_cast<const void*>(m_pParamCont));
  g_LogObject.PrintTrace("m_pStatusCont = 0x%08X\n", static_cast<const void*>(m_pStatusCont));
  if (m_pParam) (void)m_pParam->Dump();
  if (m_pStatus) (void)m_pStatus->Dump();
}
