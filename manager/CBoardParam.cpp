#include "manager/CBoardParam.h"

#include <cstring>
#include <new>
#include <string>

#include "manager/ManagerLog.h"
#include "manager/ManagerStatus.h"
#include "manager/RecordDump.h"
#include "platform/sys/Registry.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;
namespace sys = qv::sys;

namespace {

constexpr const char kDLInfoSubKey[] = "SOFTWARE\\Velmora Technologies, Inc.\\KR-540/760\\DL Info";
constexpr const char kDLBoardName[] = "Board";

std::string BoardKeyPath(uint32_t qvid) {
  return qv::stream::Format("%s\\%s%d", {kDLInfoSubKey, kDLBoardName, qvid});
}

void TraceDisposition(uint32_t disposition, const char* path) {
  g_LogObject.PrintTrace(disposition == sys::REG_CREATED_NEW_KEY ? "REG_CREATED_NEW_KEY %s\n"
                                                                  : "REG_OPENED_EXISTING_KEY %s\n",
                         path);
}

}  // namespace

CBoardParam::CBoardParam(uint32_t qvid, SqvmanHandle* device, const SqvAllParam* param)
    : m_udwQVID(qvid), m_pDevice(device) {
  if (param) std::memcpy(&m_param, param, sizeof(SqvAllParam));
}

int32_t CBoardParam::Set(const SqvSystemParam* system, const SqvEncParam* enc, const SqvAdjustParam* adjust) {
  if (system) std::memcpy(&m_param.system, system, sizeof(SqvSystemParam));
  if (enc) std::memcpy(&m_param.defEnc, enc, sizeof(SqvEncParam));
  if (adjust) std::memcpy(&m_param.adjust, adjust, sizeof(SqvAdjustParam));
  return kOk;
}

int32_t CBoardParam::Get(SqvSystemParam* system, SqvEncParam* enc, SqvAdjustParam* adjust) const {
  if (system) std::memcpy(system, &m_param.system, sizeof(SqvSystemParam));
  if (enc) std::memcpy(enc, &m_param.defEnc, sizeof(SqvEncParam));
  if (adjust) std::memcpy(adjust, &m_param.adjust, sizeof(SqvAdjustParam));
  return kOk;
}

int32_t CBoardParam::Clone(CBoardParam** out) const {
  *out = new (std::nothrow) CBoardParam(*this);
  if (!*out) return LogFailure(kErrAllocBoardParamClone, "Cannot alloc memory for CBoardParam");
  return kOk;
}

int32_t CBoardParam::GetDLMode(char mode[32]) const {
  std::string path = BoardKeyPath(m_udwQVID);
  g_LogObject.PrintTrace("DL %s\n", path);
  sys::RegKey key;
  uint32_t size = 32;
  uint32_t type = 0;
  if (key.Open(sys::HKEY_LOCAL_MACHINE, path.c_str()) != 0 ||
      sys::RegQueryValueExA(key.Get(), nullptr, &type, reinterpret_cast<uint8_t*>(mode), &size) != 0 ||
      type != sys::REG_SZ) {
    std::strcpy(mode, CBoardParam::kPowerOn);
  }
  mode[31] = '\0';
  return kOk;
}

int32_t CBoardParam::SetDLMode(const char* mode) {
  // The object's copy follows the request in any case; the registry tells what the board really holds.
  std::strncpy(m_szDLMode, mode, sizeof(m_szDLMode) - 1);
  m_szDLMode[sizeof(m_szDLMode) - 1] = '\0';

  sys::RegKey info;
  uint32_t disposition = 0;
  if (info.Create(sys::HKEY_LOCAL_MACHINE, kDLInfoSubKey, sys::REG_OPTION_NON_VOLATILE, sys::KEY_ALL_ACCESS,
                  &disposition) != 0) {
    return LogFailure(kErrDLModeKey, "Cannot create Key(DL_INFO_SUB_KEY)");
  }
  TraceDisposition(disposition, kDLInfoSubKey);
  info.Close();

  std::string path = BoardKeyPath(m_udwQVID);
  sys::RegKey board;
  if (board.Create(sys::HKEY_LOCAL_MACHINE, path.c_str(), sys::REG_OPTION_VOLATILE, sys::KEY_ALL_ACCESS,
                   &disposition) != 0) {
    return LogFailure(kErrDLModeKey, "Cannot create Key(DL_INFO_SUB_KEY + DL_BOARD_NAME)");
  }
  TraceDisposition(disposition, path.c_str());
  if (sys::RegSetString(board.Get(), nullptr, m_szDLMode) != 0) {
    return LogFailure(kErrDLModeWrite, "Cannot write download mode");
  }
  return kOk;
}

int32_t CBoardParam::DelDLMode() {
  std::string path = BoardKeyPath(m_udwQVID);
  if (sys::RegDeleteKeyA(sys::HKEY_LOCAL_MACHINE, path.c_str()) != 0) {
    return LogFailure(kErrDelDLMode, "Cannot delete Key(DL_INFO_SUB_KEY + DL_BOARD_NAME) ");
  }
  return kOk;
}

void CBoardParam::Dump() const {
  g_LogObject.PrintTrace("= CBoardParam::Internal data dump ==========\n");
  DumpRecord(m_param);
  g_LogObject.PrintTrace("m_udwQVID = %d\n", m_udwQVID);
}
