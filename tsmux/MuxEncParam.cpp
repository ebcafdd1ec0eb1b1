#include "tsmux/MuxEncParam.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace qv::tsmux {

namespace {

constexpr const char kInvalidAccess[] = "Invalid access to CEncParam\n";

void CopyText(const std::string& text, char* out, uint32_t size) {
  if (size == 0) return;
  size_t n = std::min<size_t>(text.size(), size - 1);
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

}  // namespace

uint16_t MuxEncParam::DeriveOutFormat(uint16_t streamFlags) {
  uint16_t format = (streamFlags & kTSFlagTransport) ? 0x4001 : 0x8001;
  if (streamFlags & kTSFlagAC3) format += kTSOutFormatAC3;
  if (streamFlags & kTSFlagMPEG1) format += kTSOutFormatMPEG1;
  return format;
}

MuxEncParam::MuxEncParam(const STSCondition* cond, int32_t* status) {
  *status = 0;
  if (!cond) return;
  m_cond = *cond;
  const char** paths[] = {&m_cond.szInputVideoFileName, &m_cond.szInputAudio1FileName,
                          &m_cond.szInputAudio2FileName, &m_cond.szOutputFileName};
  try {
    for (int i = 0; i < 4; ++i) {
      m_paths[i] = *paths[i] ? *paths[i] : "";
      *paths[i] = m_paths[i].c_str();
    }
  } catch (const std::bad_alloc&) {
    *status = LogError(kErrTSEncContentAlloc, "Cannot alloc mempry for content of CEncParam\n");
    return;
  }
  if (m_cond.fuwStreamFlags & kTSFlagTransport) {
    std::printf("TS mode set\n");
    std::fflush(stdout);
  }
  m_fuwOutFormat = DeriveOutFormat(m_cond.fuwStreamFlags);
  m_hasContent = true;
}

int32_t MuxEncParam::GetOutFormat(uint16_t* out) const {
  if (!m_hasContent) return LogError(kErrTSEncParamOutFormat, kInvalidAccess);
  *out = m_fuwOutFormat;
  return 0;
}

int32_t MuxEncParam::GetOutType(uint16_t* out) const {
  if (!m_hasContent) return LogError(kErrTSEncParamOutType, kInvalidAccess);
  *out = kTSOutTypeFile;
  return 0;
}

int32_t MuxEncParam::GetOutPointer(void** out, uint32_t) const {
  if (!m_hasContent) return LogError(kErrTSEncParamOutPointer, kInvalidAccess);
  *out = const_cast<char*>(m_cond.szOutputFileName);
  return 0;
}

int32_t MuxEncParam::GetInputVideoFile(char* out, uint32_t size) const {
  if (!m_hasContent) return LogError(kErrTSEncParamInputVideo, kInvalidAccess);
  CopyText(m_paths[0], out, size);
  return 0;
}

int32_t MuxEncParam::GetInputAudio1File(char* out, uint32_t size) const {
  if (!m_hasContent) return LogError(kErrTSEncParamAudio1, kInvalidAccess);
  CopyText(m_paths[1], out, size);
  return 0;
}

int32_t MuxEncParam::GetInputAudio2File(char* out, uint32_t size) const {
  if (!m_hasContent) return LogError(kErrTSEncParamAudio2, kInvalidAccess);
  CopyText(m_paths[2], out, size);
  return 0;
}

int32_t MuxEncParam::GetVOBParam(SqvVOBParam* out) const {
  if (!m_hasContent) return LogError(kErrTSEncParamVOB, kInvalidAccess);
  *out = m_cond.vobParam;
  return 0;
}

int32_t MuxEncParam::GetTSParam(uint32_t out[kTSParamWords]) const {
  if (!m_hasContent) return LogError(kErrTSEncParamVOB, kInvalidAccess);
  std::memcpy(out, &m_cond.udwReserved1, kTSParamWords * 4);
  return 0;
}

void MuxEncParam::Dump() const {
  g_LogObject.PrintTrace("- STSCondition ----------\n");
  if (!m_hasContent) return;
  g_LogObject.PrintTrace("szInputVideoFileName = %s\n", m_cond.szInputVideoFileName);
  g_LogObject.PrintTrace("szInputAudio1FileName = %s\n", m_cond.szInputAudio1FileName);
  g_LogObject.PrintTrace("szInputAudio2FileName = %s\n", m_cond.szInputAudio2FileName);
  g_LogObject.PrintTrace("szOutputFileName = %s\n", m_cond.szOutputFileName);
  g_LogObject.PrintTrace("udwTimingOfInsertPSI = %d\n", m_cond.udwTimingOfInsertPSI);
  g_LogObject.PrintTrace("udwSystemRate = %d\n", m_cond.udwSystemRate);
  g_LogObject.PrintTrace("uwVideoPID = 0x%04X\n", m_cond.uwVideoPID);
  g_LogObject.PrintTrace("uwAudio1PID = 0x%04X\n", m_cond.uwAudio1PID);
  g_LogObject.PrintTrace("uwAudio2PID = 0x%04X\n", m_cond.uwAudio2PID);
  g_LogObject.PrintTrace("uwMapPID = 0x%04X\n", m_cond.uwMapPID);
  g_LogObject.PrintTrace("fuwStreamFlags = 0x%04X\n", m_cond.fuwStreamFlags);
  g_LogObject.PrintTrace("fuwOutFormat = 0x%04X\n", m_fuwOutFormat);
}

}  // namespace qv::tsmux
