#pragma once
// The manager object: one per process, over the shared manager record "QV-Manager Manager Parameter". The first
// process that creates the record fills it from the registry; the others use it as they find it.

#include <cstdint>
#include <memory>

#include "manager/CManParam.h"
#include "manager/CManStatus.h"

namespace qv::sys {
class SharedMemory;
}

class CBoardObject;
struct SqvmanHandle;

class CManObject {
 public:
  /// Null `mapName` and `keyPath` mean the manager's own mapping and registry key. *status receives 0 or the
  /// first failure; the caller destroys an object whose construction failed.
  CManObject(const char* mapName, const char* keyPath, int32_t* status);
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

  /// 0 when `object` is a live encoder object of this process, else -31185.
  [[nodiscard]] int32_t CheckEncObject(const void* object) const;
  void Dump() const;

  CManParam* Param() const { return m_pParam; }
  CManStatus* Status() const { return m_pStatus; }
  /// True when this process created the record.
  bool IsFirst() const { return m_isFirst; }

 private:
  int32_t CreateViews(uint8_t* view, const char* key, bool first);
  void DeleteViews();

  char m_szMapName[260] = {};
  std::unique_ptr<qv::sys::SharedMemory> m_hMappedFile;
  uint8_t* m_pParamCont = nullptr;
  uint8_t* m_pStatusCont = nullptr;
  CManParam* m_pParam = nullptr;
  CManStatus* m_pStatus = nullptr;
  bool m_isFirst = true;
};
