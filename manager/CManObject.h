#pragma once
// The manager object: one per process, over the shared manager record "QV-Manager Manager Parameter". The first
// process that creates the record fills it from the registry; the others use it as they find it.

#include <cstdint>
#include <memory>

#include "manager/CManParam.h"
#include "manager/CManStatus.h"
#include "manager/EncObjectReaper.h"

namespace qv::sys {
class SharedMemory;
}

class CBoardObject;
class CEncObject;
struct SqvmanHandle;
struct SDMA_FIFO;
struct SRAW_FIFO;

class CManObject {
 public:
  /// Null `mapName` and `keyPath` mean the manager's own mapping and registry key. *status receives 0 or the
  /// first failure; the caller destroys an object whose construction failed.
  CManObject(const char* mapName, const char* keyPath, int32_t* status);
  /// Waits for the encoder objects that its reaper still keeps (their threads end first), then unmaps the record.
  ~CManObject();
  CManObject(const CManObject&) = delete;
  CManObject& operator=(const CManObject&) = delete;

  /// Makes the board object of board `qvid` and registers it in the shared board table at its number.
  [[nodiscard]] int32_t CreateBoardObject(uint32_t qvid, SqvmanHandle* device, const SqvAllParam* param,
                                          CBoardObject** out);
  /// Unregisters the board object, then destroys it; when it is not registered it stays and the failure returns.
  [[nodiscard]] int32_t DeleteBoardObject(CBoardObject* board);
  /// The board object behind an HQV, when it is an open board of this process; else null.
  CBoardObject* FindBoardObject(const void* handle) const;
  /// The board object of this process open at board number `qvid`, or null.
  CBoardObject* FindBoardObjectAt(uint32_t qvid) const;

  /// Make the encoder object of a real-time, off-line or multiplex job with this manager's parameter view and the
  /// board's parameters, and register it in the shared table of encoder objects. On any failure the object is
  /// destroyed and *out is null.
  [[nodiscard]] int32_t CreateRTEncObject(const SqvEncConditionRT* cond, const SDMA_FIFO* dmaFifo,
                                          const CBoardObject* board, CEncObject** out);
  [[nodiscard]] int32_t CreateOFFEncObject(const SqvEncConditionOFF* cond, const SDMA_FIFO* dmaFifo,
                                           const SRAW_FIFO* rawFifo, const CBoardObject* board, CEncObject** out);
  [[nodiscard]] int32_t CreateMUXEncObject(const SqvEncConditionMUX* cond, CEncObject** out);
  /// Unregisters the encoder object, then releases it to the manager's reaper (freed at once, or once a thread of
  /// it that still runs has ended; DeleteEncObject never waits for that thread); when it is not registered it
  /// stays and the failure returns.
  [[nodiscard]] int32_t DeleteEncObject(CEncObject* object);

  /// 0 when `object` is a live encoder object of this process, else -31185.
  [[nodiscard]] int32_t CheckEncObject(const void* object) const;
  void Dump() const;

  CManParam* Param() const { return m_pParam; }
  CManStatus* Status() const { return m_pStatus; }
  /// True when this process created the record.
  bool IsFirst() const { return m_isFirst; }

 private:
  int32_t CreateViews(uint8_t* view, const char* key, bool first);
  /// Registers a new encoder object whose construction gave `rc`; destroys it on any failure.
  int32_t RegisterEncObject(CEncObject* object, int32_t rc, int32_t allocCode, CEncObject** out);
  void DeleteViews();

  char m_szMapName[260] = {};
  std::unique_ptr<qv::sys::SharedMemory> m_hMappedFile;
  uint8_t* m_pParamCont = nullptr;
  uint8_t* m_pStatusCont = nullptr;
  CManParam* m_pParam = nullptr;
  CManStatus* m_pStatus = nullptr;
  bool m_isFirst = true;
  qv::manager::EncObjectReaper m_reaper;  // drained before the record goes: kept objects read views of it
};
