#include "manager/CBoardObject.h"

#include <new>

#include "manager/CManParam.h"
#include "manager/ManagerLog.h"
#include "manager/ManagerStatus.h"
#include "manager/RecordDump.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;

CBoardObject::CBoardObject(uint32_t qvid, SqvmanHandle* device, const SqvAllParam* param, const CManParam* manParam,
                           int32_t* status) {
  m_pParam = new (std::nothrow) CBoardParam(qvid, device, param);
  if (!m_pParam) {
    *status = LogFailure(kErrAllocBoardParam, "Cannot alloc memory for CBoardParam");
    return;
  }
  m_pStatus = new (std::nothrow) CBoardStatus;
  if (!m_pStatus) {
    delete m_pParam;
    m_pParam = nullptr;
    *status = LogFailure(kErrAllocBoardStatus, "Cannot alloc memory for CBoardStatus");
    return;
  }
  int32_t rc = manParam ? manParam->Duplicate(&m_pManParam) : kErrManParamCtor;
  if (rc != kOk) {
    delete m_pStatus;
    m_pStatus = nullptr;
    delete m_pParam;
    m_pParam = nullptr;
  }
  *status = rc;
}

CBoardObject::~CBoardObject() {
  delete m_pManParam;
  delete m_pStatus;
  delete m_pParam;
}

void CBoardObject::Dump() const {
  g_LogObject.PrintTrace("= CBoardObject::Internal data dump ==========\n");
  g_LogObject.PrintTrace("m_pParam = 0x%08X\n", static_cast<const void*>(m_pParam));
  if (m_pParam) m_pParam->Dump();
  g_LogObject.PrintTrace("m_pStatus = 0x%08X\n", static_cast<const void*>(m_pStatus));
  if (m_pStatus) DumpRecord(m_pStatus->Info());
  g_LogObject.PrintTrace("m_pManParam = 0x%08X\n", static_cast<const void*>(m_pManParam));
  if (m_pManParam) (void)m_pManParam->Dump();
}
