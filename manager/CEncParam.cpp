#include "manager/CEncParam.h"

#include <cassert>
#include <cstdio>
#include <cstring>
#include <new>

#include "QvOutput.h"
#include "manager/ManagerLog.h"
#include "manager/ManagerStatus.h"
#include "manager/RecordDump.h"
#include "stream/log/CLogObject.h"

using namespace qv::manager;

namespace {

constexpr const char kInvalidAccess[] = "Invalid access to CEncParam";
constexpr const char kContentAlloc[] = "Cannot alloc mempry for content of CEncParam";

void CopyText(const char* text, char* out, uint32_t size) {
  if (size == 0) return;
  size_t n = text ? std::strlen(text) : 0;
  if (n >= size) n = size - 1;
  if (n) std::memcpy(out, text, n);
  out[n] = '\0';
}

template <typename Record>
std::unique_ptr<Record> NewRecord() {
  return std::unique_ptr<Record>(new (std::nothrow) Record{});
}

}  // namespace

void CEncParam::OwnOutputs(uint16_t outFormat, uint16_t outType, void* (&pOut)[2]) {
  const bool realtime = m_fuwJobType == kQvMethodRealtime;
  const bool together = (outFormat & kQvOutVideoToFirst) != 0;
  const bool system = (outFormat & (kQvOutProgram | kQvOutVOB)) != 0;
  // The targets the format writes to: a program stream, a VOB file, audio, and video sent along with the audio
  // go to pOut[0]; a video stream of its own to pOut[1]. Only these are read, so a slot the caller left unset is
  // never followed.
  const bool uses0 = system || together || (outFormat & kQvOutAudioBits);
  const bool uses1 = !system && !together && (outFormat & kQvOutVideoES);

  switch (outType) {
    case kQvOutTypeCallback:
      if (realtime && together) pOut[1] = pOut[0];
      break;
    case kQvOutTypeFile:
      for (int n = 0; n < 2; ++n) {
        if (!pOut[n] || !(n == 0 ? uses0 : uses1)) continue;
        m_outName[n] = static_cast<const char*>(pOut[n]);
        pOut[n] = m_outName[n].data();
      }
      if (together) pOut[1] = pOut[0];
      break;
    case kQvOutTypeTarget:
      if (uses0 && pOut[0]) {
        std::memcpy(&m_OutTarget[0], pOut[0], sizeof(SqvOutTarget));
        pOut[0] = &m_OutTarget[0];
      }
      if (!system && together && pOut[0]) {
        // video travels with the audio: pOut[1] names the same target, in its own copy
        m_OutTarget[1] = m_OutTarget[0];
        pOut[1] = &m_OutTarget[1];
      } else if (uses1 && pOut[1]) {
        std::memcpy(&m_OutTarget[1], pOut[1], sizeof(SqvOutTarget));
        pOut[1] = &m_OutTarget[1];
      }
      break;
    default:
      break;
  }
}

CEncParam::CEncParam(const SqvEncConditionRT* cond, const SDMA_FIFO* dmaFifo, int32_t* status) {
  assert(cond && dmaFifo);
  m_fuwJobType = kQvMethodRealtime;
  m_fudwCommand = 0;
  m_pRealtime = NewRecord<SEncParamRealtime>();
  if (!m_pRealtime) {
    *status = LogFailure(kErrAllocRTEncContent, kContentAlloc);
    return;
  }
  try {
    m_pRealtime->cond = *cond;
    OwnOutputs(cond->fuwOutFormat, cond->fuwOutType, m_pRealtime->cond.pOut);
  } catch (const std::bad_alloc&) {
    m_pRealtime.reset();
    *status = LogFailure(kErrAllocRTEncContent, kContentAlloc);
    return;
  }
  m_pRealtime->dmaFifo = *dmaFifo;
  m_pRealtime->rencMethod = SqvREncMethod{};
  *status = kOk;
}

CEncParam::CEncParam(const SqvEncConditionOFF* cond, const SDMA_FIFO* dmaFifo, const SRAW_FIFO* rawFifo,
                     int32_t* status) {
  assert(cond && dmaFifo && rawFifo);
  g_LogObject.PrintTrace("Hide : CEncParam() for Offline\n");
  m_fuwJobType = kQvMethodOffline;
  m_pOffline = NewRecord<SEncParamOffline>();
  if (!m_pOffline) {
    *status = LogFailure(kErrAllocOFFEncContent, kContentAlloc);
    return;
  }
  try {
    m_pOffline->cond = *cond;
    OwnOutputs(cond->fuwOutFormat, cond->fuwOutType, m_pOffline->cond.pOut);
  } catch (const std::bad_alloc&) {
    m_pOffline.reset();
    *status = LogFailure(kErrAllocOFFEncContent, kContentAlloc);
    return;
  }
  m_pOffline->dmaFifo = *dmaFifo;
  m_pOffline->rawFifo = *rawFifo;
  *status = kOk;
}

CEncParam::CEncParam(const SqvEncConditionMUX* cond, int32_t* status) {
  assert(cond);
  g_LogObject.PrintTrace("Hide : CEncParam() for MUX\n");
  m_fuwJobType = kQvMethodMux;
  m_pMux = NewRecord<SEncParamMux>();
  if (!m_pMux) {
    *status = LogFailure(kErrAllocMUXEncContent, kContentAlloc);
    return;
  }
  m_pMux->cond = *cond;
  const char** names[] = {&m_pMux->cond.szInputVideoFile, &m_pMux->cond.szInputAudioFile,
                          &m_pMux->cond.szOutputFile};
  try {
    for (int i = 0; i < 3; ++i) {
      if (!*names[i]) continue;
      m_muxFile[i] = *names[i];
      *names[i] = m_muxFile[i].c_str();
    }
  } catch (const std::bad_alloc&) {
    m_pMux.reset();
    *status = LogFailure(kErrAllocMUXEncContent, kContentAlloc);
    return;
  }
  m_pMux->fuwOutFormat = m_pMux->cond.fuwOption;
  g_LogObject.PrintTrace("Hide : m_pMux->fuwOutFormat = 0x%08X\n", m_pMux->fuwOutFormat);
  *status = kOk;
}

uint16_t CEncParam::DeriveTSOutFormat(uint16_t streamFlags) {
  uint16_t format = (streamFlags & kTSFlagTransport) ? 0x4001 : 0x8001;
  if (streamFlags & kTSFlagAC3) format += kTSOutFormatAC3;
  if (streamFlags & kTSFlagMPEG1) format += kTSOutFormatMPEG1;
  return format;
}

CEncParam::CEncParam(const STSCondition* cond, int32_t* status) {
  assert(cond);
  m_fuwJobType = kQvMethodMux;
  m_pTS = NewRecord<SEncParamTS>();
  if (!m_pTS) {
    *status = LogFailure(kErrAllocMUXEncContent, kContentAlloc);
    return;
  }
  m_pTS->cond = *cond;
  const char** paths[] = {&m_pTS->cond.szInputVideoFileName, &m_pTS->cond.szInputAudio1FileName,
                          &m_pTS->cond.szInputAudio2FileName, &m_pTS->cond.szOutputFileName};
  try {
    for (int i = 0; i < 4; ++i) {
      m_pTS->paths[i] = *paths[i] ? *paths[i] : "";
      *paths[i] = m_pTS->paths[i].c_str();
    }
  } catch (const std::bad_alloc&) {
    m_pTS.reset();
    *status = LogFailure(kErrAllocMUXEncContent, kContentAlloc);
    return;
  }
  if (m_pTS->cond.fuwStreamFlags & kTSFlagTransport) {
    std::printf("TS mode set\n");
    std::fflush(stdout);
  }
  m_pTS->fuwOutFormat = DeriveTSOutFormat(m_pTS->cond.fuwStreamFlags);
  *status = kOk;
}

CEncParam::~CEncParam() = default;

int32_t CEncParam::GetOutFormat(uint16_t* out) const {
  if (m_pRealtime) {
    *out = m_pRealtime->cond.fuwOutFormat;
    g_LogObject.PrintTrace("RHide :fuwOutFormat=%x\n", *out);
  } else if (m_pOffline) {
    *out = m_pOffline->cond.fuwOutFormat;
  } else if (m_pMux) {
    *out = m_pMux->fuwOutFormat;
  } else if (m_pTS) {
    *out = m_pTS->fuwOutFormat;
  } else {
    return LogFailure(kErrEncParamOutFormat, kInvalidAccess);
  }
  return kOk;
}

int32_t CEncParam::GetOutType(uint16_t* out) const {
  if (m_pRealtime) *out = m_pRealtime->cond.fuwOutType;
  else if (m_pOffline) *out = m_pOffline->cond.fuwOutType;
  else if (m_pMux || m_pTS) *out = kQvOutTypeFile;
  else return LogFailure(kErrEncParamOutType, kInvalidAccess);
  return kOk;
}

int32_t CEncParam::GetOutPointer(void** out, uint32_t n) const {
  if (m_pMux && !m_pRealtime && !m_pOffline) {
    *out = const_cast<char*>(m_pMux->cond.szOutputFile);
    return kOk;
  }
  if (m_pTS) {
    *out = const_cast<char*>(m_pTS->cond.szOutputFileName);  // whatever n
    return kOk;
  }
  if (n > 1) return LogFailure(kErrEncParamOutPointer, kInvalidAccess);
  if (m_pRealtime) *out = m_pRealtime->cond.pOut[n];
  else if (m_pOffline) *out = m_pOffline->cond.pOut[n];
  else return LogFailure(kErrEncParamOutPointer, kInvalidAccess);
  return kOk;
}

int32_t CEncParam::GetEncParam(SqvEncParam* out) const {
  std::lock_guard<std::mutex> lock(m_liveLock);
  if (m_pRealtime) {
    *out = m_pRealtime->cond.encParam;
    uint32_t rate = out->muxParam.udwSystemBitRate;
    g_LogObject.PrintTrace("RHide :udwSystemBitRate=%d\n", rate);
  } else if (m_pOffline) {
    *out = m_pOffline->cond.encParam;
  } else {
    return LogFailure(kErrEncParamEncParam, kInvalidAccess);
  }
  return kOk;
}

int32_t CEncParam::GetVOBParam(SqvVOBParam* out) const {
  std::lock_guard<std::mutex> lock(m_liveLock);
  if (m_pRealtime) *out = m_pRealtime->cond.encParam.vobParam;
  else if (m_pOffline) *out = m_pOffline->cond.encParam.vobParam;
  else if (m_pMux) *out = m_pMux->cond.vobParam;
  else if (m_pTS) *out = m_pTS->cond.vobParam;
  else return LogFailure(kErrEncParamVOBParam, kInvalidAccess);
  return kOk;
}

int32_t CEncParam::GetMUXParam(SqvMUXParam* out) const {
  std::lock_guard<std::mutex> lock(m_liveLock);
  if (m_pRealtime) *out = m_pRealtime->cond.encParam.muxParam;
  else if (m_pOffline) *out = m_pOffline->cond.encParam.muxParam;
  else if (m_pMux) *out = m_pMux->cond.muxParam;
  else return LogFailure(kErrEncParamMUXParam, kInvalidAccess);
  return kOk;
}

int32_t CEncParam::GetOption(uint16_t* out) const {
  if (m_pRealtime) *out = m_pRealtime->cond.fuwOption;
  else if (m_pOffline) *out = m_pOffline->cond.fuwOption;
  else if (m_pMux) *out = m_pMux->cond.fuwOption;
  else return LogFailure(kErrEncParamOption, kInvalidAccess);
  return kOk;
}

int32_t CEncParam::GetVideoInfo(SqvVideoInfo* out) const {
  if (m_pRealtime || !m_pOffline) return LogFailure(kErrEncParamVideoInfo, kInvalidAccess);
  *out = m_pOffline->cond.videoInfo;
  return kOk;
}

int32_t CEncParam::GetAudioInfo(SqvAudioInfo* out) const {
  if (m_pRealtime || !m_pOffline) return LogFailure(kErrEncParamAudioInfo, kInvalidAccess);
  *out = m_pOffline->cond.audioInfo;
  return kOk;
}

int32_t CEncParam::GetRawFIFO(SRAW_FIFO* out) const {
  if (m_pRealtime || !m_pOffline) return LogFailure(kErrEncParamRawFIFO, kInvalidAccess);
  *out = m_pOffline->rawFifo;
  return kOk;
}

int32_t CEncParam::GetInputVideoFile(char* out, uint32_t size) const {
  if (m_pTS) {
    CopyText(m_pTS->cond.szInputVideoFileName, out, size);
    return kOk;
  }
  if (m_pRealtime || m_pOffline || !m_pMux) return LogFailure(kErrEncParamInputVideoFile, kInvalidAccess);
  CopyText(m_pMux->cond.szInputVideoFile, out, size);
  return kOk;
}

int32_t CEncParam::GetInputAudioFile(char* out, uint32_t size) const {
  if (m_pRealtime || m_pOffline || !m_pMux) return LogFailure(kErrEncParamInputAudioFile, kInvalidAccess);
  CopyText(m_pMux->cond.szInputAudioFile, out, size);
  return kOk;
}

int32_t CEncParam::GetOutputFile(char* out, uint32_t size) const {
  if (m_pRealtime || m_pOffline || !m_pMux) return LogFailure(kErrEncParamOutputFile, kInvalidAccess);
  CopyText(m_pMux->cond.szOutputFile, out, size);
  return kOk;
}

int32_t CEncParam::GetInputAudio1File(char* out, uint32_t size) const {
  if (!m_pTS) return LogFailure(kErrEncParamInputAudioFile, kInvalidAccess);
  CopyText(m_pTS->cond.szInputAudio1FileName, out, size);
  return kOk;
}

int32_t CEncParam::GetInputAudio2File(char* out, uint32_t size) const {
  if (!m_pTS) return LogFailure(kErrEncParamOutputFile, kInvalidAccess);
  CopyText(m_pTS->cond.szInputAudio2FileName, out, size);
  return kOk;
}

int32_t CEncParam::GetTSParam(uint32_t out[kTSParamWords]) const {
  if (!m_pTS) return LogFailure(kErrEncParamVOBParam, kInvalidAccess);
  std::memcpy(out, &m_pTS->cond.udwReserved1, kTSParamWords * 4);
  return kOk;
}

std::vector<std::string> CEncParam::OutputFileNames() const {
  std::vector<std::string> names;
  if (m_pTS) {
    names.push_back(m_pTS->paths[3]);
  } else if (m_pMux) {
    if (m_pMux->cond.szOutputFile) names.push_back(m_muxFile[2]);
  } else {
    const uint16_t type = m_pRealtime ? m_pRealtime->cond.fuwOutType : m_pOffline ? m_pOffline->cond.fuwOutType : 0;
    if (type == kQvOutTypeFile) {
      for (const std::string& name : m_outName)
        if (!name.empty()) names.push_back(name);
    }
  }
  return names;
}

int32_t CEncParam::SetREncMethod(const SqvREncMethod* method) {
  if (!m_pRealtime || !method) return LogFailure(kErrEncParamSetREncMethod, kInvalidAccess);
  std::lock_guard<std::mutex> lock(m_liveLock);
  m_pRealtime->rencMethod = *method;
  return kOk;
}

int32_t CEncParam::GetREncMethod(SqvREncMethod* out) const {
  if (!m_pRealtime) return LogFailure(kErrEncParamGetREncMethod, kInvalidAccess);
  std::lock_guard<std::mutex> lock(m_liveLock);
  *out = m_pRealtime->rencMethod;
  return kOk;
}

int32_t CEncParam::SetRealtimeParam(const SqvEncParam* param) {
  if (!m_pRealtime || !param) return LogFailure(kErrEncParamSetRealtimeParam, kInvalidAccess);
  std::lock_guard<std::mutex> lock(m_liveLock);
  SqvEncParam& stored = m_pRealtime->cond.encParam;
  stored.videoParam.udwBitRate = param->videoParam.udwBitRate;
  stored.ac3Param.fuwBitRate = param->ac3Param.fuwBitRate;
  return kOk;
}

int32_t CEncParam::Dump() const {
  g_LogObject.PrintTrace("= CEncParam::Internal data dump ==========\n");
  g_LogObject.PrintTrace("m_fuwJobType = 0x%08X\n", m_fuwJobType);
  g_LogObject.PrintTrace("m_pRealtime = 0x%08X\n", static_cast<const void*>(m_pRealtime.get()));
  g_LogObject.PrintTrace("m_pOffline = 0x%08X\n", static_cast<const void*>(m_pOffline.get()));
  g_LogObject.PrintTrace("m_pMux = 0x%08X\n", static_cast<const void*>(m_pMux.get()));
  if (m_pTS) g_LogObject.PrintTrace("m_pTS = 0x%08X\n", static_cast<const void*>(m_pTS.get()));
  auto dumpDma = [](const SDMA_FIFO& f) {
    g_LogObject.PrintTrace("- SDMA_FIFO ----------\n");
    g_LogObject.PrintTrace("uwInitNumOfBlock = %d\n", f.uwInitNumOfBlock);
    g_LogObject.PrintTrace("uwMaxNumOfBlock = %d\n", f.uwMaxNumOfBlock);
    g_LogObject.PrintTrace("udwSizeOfBlock = %d\n", f.udwSizeOfBlock);
  };
  {
    std::lock_guard<std::mutex> lock(m_liveLock);
    // the header is the real-time record's whatever the kind, as the traces always showed it
    if (m_pRealtime || m_pOffline || m_pMux || m_pTS) g_LogObject.PrintTrace("- SEncParamRealtime ----------\n");
    if (m_pRealtime) {
      DumpRecord(m_pRealtime->cond);
      dumpDma(m_pRealtime->dmaFifo);
      DumpRecord(m_pRealtime->rencMethod);
    } else if (m_pOffline) {
      DumpRecord(m_pOffline->cond);
      dumpDma(m_pOffline->dmaFifo);
      g_LogObject.PrintTrace("- SRAW_FIFO ----------\n");
      g_LogObject.PrintTrace("uwNumOfAudioBlock = %d\n", m_pOffline->rawFifo.uwNumOfAudioBlock);
      g_LogObject.PrintTrace("uwNumOfVideoBlock = %d\n", m_pOffline->rawFifo.uwNumOfVideoBlock);
    } else if (m_pMux) {
      DumpRecord(m_pMux->cond);
      g_LogObject.PrintTrace("fuwOutFormat = 0x%04X\n", m_pMux->fuwOutFormat);
    } else if (m_pTS) {
      const STSCondition& c = m_pTS->cond;
      g_LogObject.PrintTrace("- STSCondition ----------\n");
      g_LogObject.PrintTrace("szInputVideoFileName = %s\n", c.szInputVideoFileName);
      g_LogObject.PrintTrace("szInputAudio1FileName = %s\n", c.szInputAudio1FileName);
      g_LogObject.PrintTrace("szInputAudio2FileName = %s\n", c.szInputAudio2FileName);
      g_LogObject.PrintTrace("szOutputFileName = %s\n", c.szOutputFileName);
      g_LogObject.PrintTrace("udwTimingOfInsertPSI = %d\n", c.udwTimingOfInsertPSI);
      g_LogObject.PrintTrace("udwSystemRate = %d\n", c.udwSystemRate);
      g_LogObject.PrintTrace("uwVideoPID = 0x%04X\n", c.uwVideoPID);
      g_LogObject.PrintTrace("uwAudio1PID = 0x%04X\n", c.uwAudio1PID);
      g_LogObject.PrintTrace("uwAudio2PID = 0x%04X\n", c.uwAudio2PID);
      g_LogObject.PrintTrace("uwMapPID = 0x%04X\n", c.uwMapPID);
      g_LogObject.PrintTrace("fuwStreamFlags = 0x%04X\n", c.fuwStreamFlags);
      g_LogObject.PrintTrace("fuwOutFormat = 0x%04X\n", m_pTS->fuwOutFormat);
    }
  }
  g_LogObject.PrintTrace("m_fudwCommand = 0x%08X\n", m_fudwCommand);
  return kOk;
}
