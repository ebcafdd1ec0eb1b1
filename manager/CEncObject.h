#pragma once
// One encode job: a real-time encode of the board's inputs (method 1), an off-line encode of frames and audio fed by
// the application (method 2) or a file multiplex into a VOB file (method 3). Its address is the application's HEOBJ
// handle and the one parameter of every worker thread of the job.

#include <cstdint>
#include <memory>

#include "QvMpgRecords.h"
#include "manager/CEncParam.h"
#include "manager/CEncStatus.h"

class CManParam;
class CBoardParam;

/// The encoder object. Owns its parameters, its status, its own copy of the manager's parameter view and of the
/// board's parameters (none for a multiplex job). Made and deleted by the manager object only.
class CEncObject {
 public:
  /// Each constructor makes the status, the parameter copies and then the parameters of its method. *status gets
  /// 0 or the first failure; the parts made before it are deleted again and Param() is then null.
  CEncObject(const CManParam* manParam, const CBoardParam* boardParam, const SqvEncConditionRT* cond,
             const SDMA_FIFO* dmaFifo, int32_t* status);
  CEncObject(const CManParam* manParam, const CBoardParam* boardParam, const SqvEncConditionOFF* cond,
             const SDMA_FIFO* dmaFifo, const SRAW_FIFO* rawFifo, int32_t* status);
  CEncObject(const CManParam* manParam, const SqvEncConditionMUX* cond, int32_t* status);
  /// A transport-stream job of the multiplexer program.
  CEncObject(const CManParam* manParam, const STSCondition* cond, int32_t* status);
  /// Deletes the parameters, the status and both copies. Threads of the job have ended before (the manager's
  /// qv::manager::EncObjectReaper keeps an object until they have); a late one is waited for first.
  ~CEncObject();
  CEncObject(const CEncObject&) = delete;
  CEncObject& operator=(const CEncObject&) = delete;

  void Dump() const;

  CEncParam* Param() const { return m_pParam.get(); }
  CEncStatus* Status() const { return m_pStatus.get(); }
  CManParam* ManParam() const { return m_pManParam.get(); }
  CBoardParam* BoardParam() const { return m_pBoardParam.get(); }

 private:
  int32_t MakeParts(const CManParam* manParam, const CBoardParam* boardParam);
  void Fail(int32_t status, int32_t* out);

  std::unique_ptr<CEncParam> m_pParam;
  std::unique_ptr<CEncStatus> m_pStatus;
  std::unique_ptr<CManParam> m_pManParam;
  std::unique_ptr<CBoardParam> m_pBoardParam;
};
