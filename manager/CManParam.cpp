#include "manager/CManParam.h"

#include <cstring>
#include <new>

#include "manager/ManagerLog.h"
#include "manager/ManagerStatus.h"
#include "platform/sys/LastError.h"
#include "platform/sys/Registry.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;
namespace sys = qv::sys;

namespace {


constexpr const char kNotInitialised[] = "CManParam internal data is not initialized";

}  // namespace

CManParam::CManParam(void* area, int32_t* status) : m_pArea(static_cast<SqvManParamArea*>(area)) {
  *status = m_pArea ? kOk : LogFailure(kErrManParamCtor, "Given parameter area is NULL");
}

CManParam::CManParam(void* area, sys::RegKeyObject* registryRoot, const char* keyPath, int32_t* status)
    : m_pArea(static_cast<SqvManParamArea*>(area)) {
  if (!m_pArea) {
    *status = LogFailure(kErrManParamCtorRegistry, "Given parameter area is NULL");
    return;
  }
  g_LogObject.PrintTrace("= CManParam::constructor ==========\n");
  m_pArea->wNumMaxJob = 32767;
  m_pArea->wNumMaxThread = 32767;
  m_pArea->fudwExecMode = 0;
  m_pArea->fudwPrintMode = 0;
  m_pArea->szMsgFile[0] = '\0';
  m_pArea->wMaxQV = kMaxQV;
  m_pArea->uwNumInputVideoBuffer = 10;
  m_pArea->uwNumInputAudioBuffer = 10;
  *status = ReadRegistry(registryRoot, keyPath);
}

int32_t CManParam::ReadRegistry(sys::RegKeyObject* root, const char* keyPath) {
  sys::HKEY key = nullptr;
  sys::LONG rc = sys::RegOpenKeyExA(root, keyPath, 0, sys::KEY_READ, &key);
  if (rc == static_cast<sys::LONG>(sys::kErrorFileNotFound)) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("There is no registory file entry\n");
    return kOk;
  }
  if (rc != 0) {
    g_LogObject.PrintError("# Error: %d : ", kErrRegOpen);
    g_LogObject.PrintError("Cannot open reg key(code=%d)\n", rc);
    return kErrRegOpen;
  }

  // A DWORD counts only when the query succeeds with a non-zero size.
  auto readWord = [&](const char* name, uint16_t* field) {
    uint32_t value = 0;
    uint32_t size = sizeof(value);
    uint32_t type = 0;
    if (sys::RegQueryValueExA(key, name, &type, reinterpret_cast<uint8_t*>(&value), &size) == 0 && size != 0) {
      *field = static_cast<uint16_t>(value & 0xFFFF);
    }
  };
  auto readText = [&](const char* name) {
    uint32_t size = sizeof(m_pArea->szMsgFile);
    uint32_t type = 0;
    bool ok = sys::RegQueryValueExA(key, name, &type, reinterpret_cast<uint8_t*>(m_pArea->szMsgFile), &size) == 0;
    m_pArea->szMsgFile[sizeof(m_pArea->szMsgFile) - 1] = '\0';
    return ok;
  };

  readWord("Max Job", &m_pArea->wNumMaxJob);
  readWord("Max Thread", &m_pArea->wNumMaxThread);
  // "Print Mode" is compared in the message-file field, which is then emptied for "Print File".
  if (readText("Print Mode")) {
    const char* mode = m_pArea->szMsgFile;
    m_pArea->fudwPrintMode = std::strcmp(mode, "print all") == 0             ? 7
                             : std::strcmp(mode, "print error warning") == 0 ? 3
                             : std::strcmp(mode, "print error") == 0         ? 1
                                                                             : 0;
  }
  std::memset(m_pArea->szMsgFile, 0, sizeof(m_pArea->szMsgFile));
  if (!readText("Print File")) m_pArea->szMsgFile[0] = '\0';
  if (m_pArea->szMsgFile[0] != '\0' && std::strcmp(m_pArea->szMsgFile, "console") == 0) {
    m_pArea->fudwPrintMode |= 0x1000;
  }
  readWord("Num Input Video", &m_pArea->uwNumInputVideoBuffer);
  readWord("Num Input Audio", &m_pArea->uwNumInputAudioBuffer);

  rc = sys::RegCloseKey(key);
  if (rc != 0) {
    g_LogObject.PrintError("# Error: %d : ", kErrManParamRegClose);
    g_LogObject.PrintError("Close reg failed (code=%d)\n", rc);
    return kErrManParamRegClose;
  }
  return kOk;
}

#define QV_MANPARAM_GET(Name, Field, Code, Type)             \
  int32_t CManParam::Name(Type* out) const {                 \
    if (!m_pArea) return LogFailure(Code, kNotInitialised);        \
    *out = m_pArea->Field;                                   \
    return kOk;                                              \
  }

QV_MANPARAM_GET(GetNumMaxJob, wNumMaxJob, kErrManParamMaxJob, uint16_t)
QV_MANPARAM_GET(GetNumMaxThread, wNumMaxThread, kErrManParamMaxThread, uint16_t)
QV_MANPARAM_GET(GetExecMode, fudwExecMode, kErrManParamExecMode, uint32_t)
QV_MANPARAM_GET(GetPrintMode, fudwPrintMode, kErrManParamPrintMode, uint32_t)
QV_MANPARAM_GET(GetMaxQV, wMaxQV, kErrManParamMaxQV, uint16_t)
QV_MANPARAM_GET(GetNumInputVideoBuffer, uwNumInputVideoBuffer, kErrManParamInputVideo, uint16_t)
QV_MANPARAM_GET(GetNumInputAudioBuffer, uwNumInputAudioBuffer, kErrManParamInputAudio, uint16_t)
#undef QV_MANPARAM_GET

int32_t CManParam::GetMsgFile(char* out, uint32_t size) const {
  if (!m_pArea) return LogFailure(kErrManParamMsgFile, kNotInitialised);
  if (size == 0) return kOk;
  std::strncpy(out, m_pArea->szMsgFile, size - 1);
  out[size - 1] = '\0';
  return kOk;
}

int32_t CManParam::GetSpec(uint32_t qvid, SqvSpecQV* out) const {
  if (!m_pArea) return LogFailure(kErrManParamGetSpec, kNotInitialised);
  if (qvid >= m_pArea->wMaxQV || qvid >= static_cast<uint32_t>(kMaxQV)) {
    return LogFailure(kErrGetSpecQVID, "Illegal QVID inputed");
  }
  std::memcpy(out, &m_pArea->desc[qvid], sizeof(SqvSpecQV));
  return kOk;
}

int32_t CManParam::SetSpec(uint32_t qvid, SqvSpecQV desc) {
  if (!m_pArea) return LogFailure(kErrManParamSetSpec, kNotInitialised);
  if (qvid >= m_pArea->wMaxQV || qvid >= static_cast<uint32_t>(kMaxQV)) {
    return LogFailure(kErrSetSpecQVID, "Illegal QVID inputed");
  }
  std::memcpy(&m_pArea->desc[qvid], &desc, sizeof(SqvSpecQV));
  return kOk;
}

int32_t CManParam::Duplicate(CManParam** out) const {
  int32_t status = kOk;
  *out = new (std::nothrow) CManParam(m_pArea, &status);
  if (!*out) return LogFailure(kErrAllocManParamDup, "Cannot alloc memory for CManParam");
  if (status != kOk) {
    delete *out;
    *out = nullptr;
  }
  return status;
}

int32_t CManParam::Dump() const {
  if (!m_pArea) return LogFailure(kErrManParamDump, kNotInitialised);
  g_LogObject.PrintTrace("= CManParam::Internal data dump ==========\n");
  g_LogObject.PrintTrace("wNumMaxJob = %d\n", m_pArea->wNumMaxJob);
  g_LogObject.PrintTrace("wNumMaxThread = %d\n", m_pArea->wNumMaxThread);
  g_LogObject.PrintTrace("fudwExecMode = 0x%08X\n", m_pArea->fudwExecMode);
  g_LogObject.PrintTrace("fudwPrintMode = 0x%08X\n", m_pArea->fudwPrintMode);
  g_LogObject.PrintTrace("szMsgFile = %s\n", m_pArea->szMsgFile);
  g_LogObject.PrintTrace("uwNumInputVideoBuffer = %d\n", m_pArea->uwNumInputVideoBuffer);
  g_LogObject.PrintTrace("uwNumInputAudioBuffer = %d\n", m_pArea->uwNumInputAudioBuffer);
  return kOk;
}
