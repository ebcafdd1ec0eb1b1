#include "manager/CEncObject.h"

#include <new>

#include "manager/CBoardParam.h"
#include "manager/CManParam.h"
#include "manager/ManagerLog.h"
#include "manager/ManagerStatus.h"
#include "stream/fifo/CRawFIFO.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;

int32_t CEncObject::MakeParts(const CManParam* manParam, const CBoardParam* boardParam) {
  m_pStatus.reset(new (std::nothrow) CEncStatus());
  if (!m_pStatus) return LogFailure(kErrAllocEncStatus, "Cannot alloc mempory for EncStatus");
  CManParam* view = nullptr;
  int32_t rc = kOk;
  if (manParam) {
    rc = manParam->Duplicate(&view);
  } else {
    CManParam none(nullptr, &rc);  // logs the missing view as its own constructor does
  }
  if (rc != kOk) return rc;
  m_pManParam.reset(view);
  if (boardParam) {
    CBoardParam* copy = nullptr;
    rc = boardParam->Clone(&copy);
    if (rc != kOk) return rc;
    m_pBoardParam.reset(copy);
  }
  return kOk;
}

void CEncObject::Fail(int32_t status, int32_t* out) {
  m_pParam.reset();
  m_pBoardParam.reset();
  m_pManParam.reset();
  m_pStatus.reset();
  *out = status;
}

CEncObject::CEncObject(const CManParam* manParam, const CBoardParam* boardParam, const SqvEncConditionRT* cond,
                       const SDMA_FIFO* dmaFifo, int32_t* status) {
  int32_t rc = MakeParts(manParam, boardParam);
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  m_pParam.reset(new (std::nothrow) CEncParam(cond, dmaFifo, &rc));
  if (!m_pParam) {
    Fail(LogFailure(kErrAllocRTEncParam, "Cannot alloc memory for CEncParam"), status);
    return;
  }
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  *status = kOk;
}

CEncObject::CEncObject(const CManParam* manParam, const CBoardParam* boardParam, const SqvEncConditionOFF* cond,
                       const SDMA_FIFO* dmaFifo, const SRAW_FIFO* rawFifo, int32_t* status) {
  int32_t rc = MakeParts(manParam, boardParam);
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  m_pParam.reset(new (std::nothrow) CEncParam(cond, dmaFifo, rawFifo, &rc));
  if (!m_pParam) {
    Fail(LogFailure(kErrAllocOFFEncParam, "Cannot alloc memory for CEncParam"), status);
    return;
  }
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  *status = kOk;
}

CEncObject::CEncObject(const CManParam* manParam, const SqvEncConditionMUX* cond, int32_t* status) {
  int32_t rc = MakeParts(manParam, nullptr);
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  m_pParam.reset(new (std::nothrow) CEncParam(cond, &rc));
  if (!m_pParam) {
    Fail(LogFailure(kErrAllocMUXEncParam, "Cannot alloc memory for CEncParam"), status);
    return;
  }
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  *status = kOk;
}

CEncObject::CEncObject(const CManParam* manParam, const STSCondition* cond, int32_t* status) {
  int32_t rc = MakeParts(manParam, nullptr);
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  m_pParam.reset(new (std::nothrow) CEncParam(cond, &rc));
  if (!m_pParam) {
    Fail(LogFailure(kErrAllocMUXEncParam, "Cannot alloc memory for CEncParam"), status);
    return;
  }
  if (rc != kOk) {
    Fail(rc, status);
    return;
  }
  *status = kOk;
}

CEncObject::~CEncObject() {
  // Threads read everything below through this object: none may outlive it.
  if (m_pStatus) m_pStatus->WaitAllThreads();
  // The raw FIFO lives until the job ends, so no application thread adding a packet ever finds it freed.
  if (m_pStatus) delete m_pStatus->Fifo().pRawFIFO.exchange(nullptr);
  m_pParam.reset();
  m_pStatus.reset();
  m_pManParam.reset();
  m_pBoardParam.reset();
}

void CEncObject::Dump() const {
  g_LogObject.PrintTrace("= CEncObject::Internal data dump ==========\n");
  g_LogObject.PrintTrace("m_pParam = 0x%08X\n", static_cast<const void*>(m_pParam.get()));
  if (m_pParam) (void)m_pParam->Dump();
  g_LogObject.PrintTrace("m_pStatus = 0x%08X\n", static_cast<const void*>(m_pStatus.get()));
  if (m_pStatus) (void)m_pStatus->Dump();
  g_LogObject.PrintTrace("m_pManParam = 0x%08X\n", static_cast<const void*>(m_pManParam.get()));
  if (m_pManParam) (void)m_pManParam->Dump();
  g_LogObject.PrintTrace("m_pBoardParam = 0x%08X\n", static_cast<const void*>(m_pBoardParam.get()));
  if (m_pBoardParam) m_pBoardParam->Dump();
}
