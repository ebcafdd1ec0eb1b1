#include "stream/mux/CPS_AVSystem.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "QvOutput.h"
#include "stream/areas/CAllocArea.h"
#include "stream/areas/CPESArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "stream/mux/Crc32.h"
#include "stream/mux/PackBatch.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kDefaultStartPTM = 17162;
constexpr uint32_t kNoAudioPrecedeTime = 5760;
// Keep room for the sizes one video packet may complete, so a push never meets a full ring.

}  // namespace

int32_t CPS_AVSystem::SetPSParams(const SPSParams* params) {
  m_Params = *params;
  g_LogObject.PrintTrace("SetPSParams()\n");
  TraceSPSParams(m_Params);
  return 0;
}

int32_t CPS_AVSystem::GetPSParams(SPSParams* out) {
  *out = m_Params;
  return 0;
}

int32_t CPS_AVSystem::Open(CStream* target, uint16_t* request, qv::stream::OutputRequestQueue* queue) {
  int32_t status = CAVStream::Open(target, queue);
  if (status < 0) return status;
  m_isOpen = true;

  const bool hasVideo = m_Params.fuwOutFormat & kQvOutVideoES;
  const bool hasAudio = m_Params.fuwOutFormat & (kQvOutAC3 | kQvOutMPEG1Audio);
  m_udwSystemHeaderSize = 12 + (hasVideo ? 3 : 0) + (hasAudio ? 3 : 0);
  m_udwMapSize = 16 + (hasVideo ? 9 : 0) + ((m_Params.fuwOutFormat & kQvOutMPEG1Audio) ? 7 : 0) +
                 ((m_Params.fuwOutFormat & kQvOutAC3) ? (m_Params.fuwAudioCodingMode == 0 ? 19 : 18) : 0);

  // Refuse what would divide by zero or leave a pack without room for its packet.
  if (m_Params.udwSystemBitRate / 8 == 0) {
    status = LogError(kErrPSSystemBitRate, "System bit rate too low : %d\n", m_Params.udwSystemBitRate);
  } else if ((hasVideo && m_Params.dbFrameRate == 0) || (hasAudio && m_Params.dbSamplingRate == 0)) {
    status = LogError(kErrPSStreamRates, "Frame rate or sampling rate is 0.\n");
  } else if (m_Params.uwSystemHeaderSize != m_udwSystemHeaderSize ||
             m_Params.uwProgramStreamMapSize != m_udwMapSize) {
    const uint32_t sh = m_Params.uwSystemHeaderSize, map = m_Params.uwProgramStreamMapSize;
    status = LogError(kErrPSHeaderSizes, "Header sizes %d/%d do not fit the format (%d/%d).\n", sh, map,
                      m_udwSystemHeaderSize, m_udwMapSize);
  } else if (uint32_t{m_Params.uwPackSize} < kPackHeaderSize + m_udwSystemHeaderSize + m_udwMapSize + 64) {
    // 64: the largest PES header a packer writes (first video packet: 36 bytes) plus payload room.
    const uint32_t pack = m_Params.uwPackSize;
    status = LogError(kErrPSPackSize, "Pack size too small : %d\n", pack);
  }
  if (status < 0) {
    Close();
    return status;
  }

  m_udwMuxRateByteps = m_Params.udwSystemBitRate / 8;
  m_udwProgramMuxRate = m_udwMuxRateByteps / 50;
  m_udwPackSize = m_Params.uwPackSize;
  g_LogObject.PrintTrace("RHide : m_udwPackSize : %d\n", m_udwPackSize);

  udwPrecedeAudioTime = m_Params.udwAudioBitRate == 0 ? kNoAudioPrecedeTime
                                                      : m_udwPackSize * 720000u / m_Params.udwAudioBitRate;
  // Exact step in 27 MHz units: base, then the extension and its remainder over the byte rate.
  const uint64_t rate = m_udwMuxRateByteps;
  m_SCR = SCRState{};
  m_SCR.udwDeltaSCR = static_cast<uint32_t>(uint64_t{m_udwPackSize} * 90000 / rate);
  const uint64_t rest = uint64_t{m_udwPackSize} * 27000000 - uint64_t{m_SCR.udwDeltaSCR} * rate * 300;
  m_SCR.extensionStep = static_cast<uint32_t>(rest / rate);
  m_SCR.fractionStep = static_cast<uint32_t>(rest % rate);
  m_SCR.fractionBase = m_udwMuxRateByteps;
  {
    const uint32_t a = m_Params.udwAudioBitRate, v = m_Params.udwVideoBitRate;
    g_LogObject.PrintTrace("m_udwMuxRateByteps %d A %d V %d : Delta %d\n", m_udwMuxRateByteps, a, v,
                           m_SCR.udwDeltaSCR);
  }
  if (m_Params.udwAudioBitRate < 768000) udwPrecedeAudioTime += 3 * (m_SCR.udwDeltaSCR + 1);
  g_LogObject.PrintTrace("udwPrecedeAudioTime : %d\n", udwPrecedeAudioTime);

  if (m_Params.udwStartPTM == 0xFFFFFFFF) m_Params.udwStartPTM = kDefaultStartPTM;
  if (m_Params.udwVOBID == 0xFFFFFFFF) m_Params.udwVOBID = 1;
  if (m_Params.udwCELLID == 0xFFFFFFFF) m_Params.udwCELLID = 1;
  m_udwStartPTM = m_Params.udwStartPTM;
  m_isVideoActive = 1;
  m_isAudioActive = 1;
  m_udwTotalVideoFrames = m_udwTotalAudioSamples = m_udwPacks = 0;
  m_isGOPEnd = 0;
  m_udwUsedVideoBuffer = m_udwFramesTakenOut = m_udwTotalVideoFrame = m_udwPushedSizes = 0;
  m_VideoSizes.clear();
  // The first size pushed precedes the first picture: the first frame taken out is the second size.
  m_uwStatus = 0;
  fdwRequest = kPSRequestNone;
  MakeProgramStreamMap();

  status = MakeRequest(request, 0);
  if (status < 0) Close();
  return status;
}

void CPS_AVSystem::Close() {
  if (!m_isOpen) return;
  m_isOpen = false;
  CAVStream::Close();
}

void CPS_AVSystem::BuildSystemHeader(uint8_t* b) const {
  const bool hasVideo = m_Params.fuwOutFormat & kQvOutVideoES;
  const bool hasAudio = m_Params.fuwOutFormat & (kQvOutAC3 | kQvOutMPEG1Audio);
  const uint32_t size = m_udwSystemHeaderSize;
  const uint32_t rateBound = (m_udwProgramMuxRate & 0x7FFFFF) * 2 + 0x800001;
  b[0] = 0x00;
  b[1] = 0x00;
  b[2] = 0x01;
  b[3] = 0xBB;
  b[4] = static_cast<uint8_t>((size - 6) >> 8);
  b[5] = static_cast<uint8_t>(size - 6);
  b[6] = static_cast<uint8_t>(rateBound >> 16);
  b[7] = static_cast<uint8_t>(rateBound >> 8);
  b[8] = static_cast<uint8_t>(rateBound);
  b[9] = static_cast<uint8_t>(m_Params.udwAudioBound << 2);
  b[10] = 0xE1;
  b[11] = 0x7F;
  uint32_t at = 12;
  if (hasVideo) {
    b[at++] = 0xB9;
    b[at++] = 0xE0;
    b[at++] = 0xE8;
  }
  if (hasAudio) {
    b[at++] = 0xB8;
    b[at++] = 0xC0;
    b[at++] = 0x20;
  }
}

void CPS_AVSystem::MakeProgramStreamMap() {
  const uint16_t format = m_Params.fuwOutFormat;
  const bool secondLanguage = m_Params.fuwAudioCodingMode == 0;
  const uint32_t esMapLength = ((format & kQvOutVideoES) ? 9 : 0) + ((format & kQvOutMPEG1Audio) ? 7 : 0) +
                               ((format & kQvOutAC3) ? (secondLanguage ? 19 : 18) : 0);
  uint8_t* m = m_ProgramStreamMap;
  uint32_t n = 0;
  auto put = [&](uint32_t byte) { m[n++] = static_cast<uint8_t>(byte); };
  put(0x00), put(0x00), put(0x01), put(0xBC);
  put((esMapLength + 10) >> 8), put(esMapLength + 10);
  put(0xE0), put(0xFF);
  put(0x00), put(0x00);
  put(esMapLength >> 8), put(esMapLength);
  if (format & kQvOutVideoES) {
    put(0x02), put(m_Params.udwVideoID & 0xFF), put(0x00), put(0x05);
    put(0x02), put(0x03), put(m_Params.dbFrameRate == 250000 ? 0x1A : 0x22), put(0x48), put(0x5F);
  }
  if (format & kQvOutMPEG1Audio) {
    put(0x03), put(m_Params.udwAudioID & 0xFF), put(0x00), put(0x03);
    put(0x03), put(0x01), put(0x67);
  }
  if (format & kQvOutAC3) {
    put(0x81), put(0xC2), put(0x00), put(secondLanguage ? 0x0F : 0x0E);
    put(0x05), put(0x04), put('A'), put('C'), put('-'), put('3');
    put(0x81), put(secondLanguage ? 7 : 6);
    put(((m_Params.fuwSampleRate & 3u) << 5) | 8);
    put(((m_Params.fuwBitRate & 31u) << 2) | (m_Params.fuwSurroundMode & 3u));
    put((uint32_t{m_Params.fuwBitStreamMode} << 5) | ((m_Params.fuwAudioCodingMode & 15u) << 1) | 1);
    put(0x00);
    if (secondLanguage) put(0x00);
    put(m_Params.fuwBitStreamMode < 2 ? 0x1F : 0x00);
    put(0x00);
  }
  for (uint32_t i = 0; i < n; ++i) {
    m_CRCBuf[i] = m[i];
    const uint32_t byte = m_CRCBuf[i];
    g_LogObject.PrintTrace("MakeProgramStreamMap : m_CRCBuf : %0x\n", byte);
  }
  const uint32_t crc = qv::stream::Crc32({m, n});
  put(crc >> 24), put(crc >> 16), put(crc >> 8), put(crc);
}

int32_t CPS_AVSystem::WritePackHeader(const char* failText) {
  uint8_t h[kPackHeaderSize];
  qv::stream::MakePackHeader(m_SCR, m_udwProgramMuxRate, h);
  const int32_t status = qv::stream::WriteCopy(this, h, kPackHeaderSize, kErrPSPackHeaderAlloc, failText);
  if (status < 0) return status;
  m_SCR.Advance();
  return 0;
}

int32_t CPS_AVSystem::WriteHeaders(const char* packFailText) {
  int32_t status = WritePackHeader(packFailText);
  if (status < 0) return status;
  uint8_t sh[24];
  BuildSystemHeader(sh);
  status = qv::stream::WriteCopy(this, sh, m_udwSystemHeaderSize, kErrPSHeaderAlloc,
                                 "Can't write SH SystemHeader.\n");
  if (status < 0) return status;
  return qv::stream::WriteCopy(this, m_ProgramStreamMap, m_Params.uwProgramStreamMapSize, kErrPSHeaderAlloc,
                                 "Can't write ProgramStreamMap.\n");
}

int32_t CPS_AVSystem::Padding_PackWrite() {
  int32_t status = WritePackHeader("Can't write PackHeader.\n");
  if (status < 0) return status;
  const uint32_t n = m_udwPackSize - kPackHeaderSize;
  std::unique_ptr<CAllocArea> area(new (std::nothrow) CAllocArea);
  if (!area || area->Open(n) < 0) return LogError(kErrPSHeaderAlloc, "Can't write Padding Packet.\n");
  uint8_t* p = nullptr;
  uint32_t size = 0;
  status = area->Index(0, &p, &size);
  if (status < 0) return LogError(status, "Can't write Padding Packet.\n");
  p[0] = 0x00;
  p[1] = 0x00;
  p[2] = 0x01;
  p[3] = 0xBE;
  p[4] = static_cast<uint8_t>((n - 6) >> 8);
  p[5] = static_cast<uint8_t>(n - 6);
  std::memset(p + 6, 0xFF, n - 6);
  status = CAVStream::Write(area.get(), 0);
  if (status < 0) return LogError(status, "Can't write Padding Packet.\n");
  area.release();
  ++m_udwPacks;
  return 0;
}

int32_t CPS_AVSystem::WritePacketArea(CPluralArea* area, const char* failText) {
  const int32_t status = CAVStream::Write(area, 0);
  if (status < 0) {
    delete area;  // a failing write leaves the area with us
    return LogError(status, failText);
  }
  ++m_udwPacks;
  return 0;
}

int32_t CPS_AVSystem::TakeOutFrame(bool* taken) {
  *taken = false;
  // The size of the picture due now comes with the next picture's header; without it the picture has not
  // been multiplexed in time and the decoder would run dry.
  if (m_VideoSizes.empty()) {
    const uint32_t frame = m_udwFramesTakenOut, scr = m_SCR.udwCurrentSCR;
    return LogError(kErrPSMuxRateTooLow, "Mux rate too low for the video : picture %d due at SCR %d\n", frame, scr);
  }
  const uint32_t size = m_VideoSizes.front();
  m_VideoSizes.pop_front();
  m_udwUsedVideoBuffer -= std::min(size, m_udwUsedVideoBuffer);
  ++m_udwFramesTakenOut;
  *taken = true;
  return 0;
}

int32_t CPS_AVSystem::MakeRequest(uint16_t* request, uint32_t endFlags) {
  const bool hasVideo = m_Params.fuwOutFormat & kQvOutVideoES;
  const bool hasAudio = m_Params.fuwOutFormat & (kQvOutAC3 | kQvOutMPEG1Audio);
  if (!hasVideo) m_isVideoActive = 0;
  if (!hasAudio) m_isAudioActive = 0;
  if (endFlags & 0x0A) m_isVideoActive = 0;
  if (endFlags & 0x14) m_isAudioActive = 0;

  uint64_t audioPTS = 0;
  if (hasAudio) audioPTS = uint64_t{m_udwTotalAudioSamples} * 90000 / m_Params.dbSamplingRate + m_udwStartPTM;
  const uint32_t frameTime = hasVideo ? 900000000u / m_Params.dbFrameRate : 0;

  if (!m_isVideoActive && !m_isAudioActive) {
    fdwRequest = kPSRequestEnd;
    g_LogObject.PrintTrace("Audio/Video stream end\n");
  } else {
    fdwRequest = kPSRequestNone;
    for (;;) {
      if (hasAudio && m_isAudioActive) {
        if (m_isGOPEnd) {
          m_isGOPEnd = 0;  // the pass after a GOP's end never chooses audio
        } else if (m_SCR.udwCurrentSCR > 2 * m_SCR.udwDeltaSCR &&
                   audioPTS < uint64_t{udwPrecedeAudioTime} + m_SCR.udwCurrentSCR) {
          fdwRequest = kPSRequestAudio;
          g_LogObject.PrintTrace("Audio PES Request. (PS_AVSysytem) \n");
          break;
        }
      } else if (!m_isAudioActive) {
        m_isGOPEnd = 0;
      }
      if (hasVideo && m_isVideoActive) {
        if (m_SCR.udwCurrentSCR > (m_udwFramesTakenOut - 1) * frameTime + m_udwStartPTM) {
          bool taken = false;
          const int32_t status = TakeOutFrame(&taken);
          if (status < 0) return status;
        }
        if (!hasAudio) m_isGOPEnd = 0;
        if (!m_isGOPEnd && m_udwUsedVideoBuffer + kVideoBufferMargin < kVideoBufferLimit) {
          fdwRequest = kPSRequestVideo;
          g_LogObject.PrintTrace("Video PES Request. (PS_AVSysytem) \n");
          break;
        }
      }
      if (m_Params.isSystemRateControl) {
        const int32_t status = Padding_PackWrite();
        if (status < 0) return status;
      } else {
        m_SCR.Advance();
      }
    }
  }
  *request = fdwRequest;
  g_LogObject.PrintTrace("MHide : MakeRequeset fdwRequest = %d\n", fdwRequest);
  return 0;
}

int32_t CPS_AVSystem::Write(CAudioVOB_PES* pes, int32_t isEnd, uint16_t* request) {
  g_LogObject.PrintTrace("CPS_AVSystem::Write (Audio)\n");
  if (fdwRequest != kPSRequestAudio) return LogError(kErrPSAudioRequest, "Don't match audio Request.\n");
  CPESArea* area = nullptr;
  (void)pes->GetPESArea(&area);
  if (!area) {
    if (isEnd != 1) return 0;
    m_isAudioActive = 0;
    return MakeRequest(request, 0);
  }
  uint32_t samples = 0;
  (void)pes->GetSampleCount(&samples);
  pes->Set(nullptr, 0, 0, 0);  // the area is ours from here on
  int32_t status = WriteHeaders("Can't write audio PackHeader.\n");
  if (status < 0) {
    delete area;
    return status;
  }
  status = WritePacketArea(area, "Can't write audio packet to VOB.\n");
  if (status < 0) return status;
  m_udwTotalAudioSamples += samples;
  g_LogObject.PrintTrace("Audio Sample Count %d\n", samples);
  return MakeRequest(request, isEnd ? 20 : 0);
}

int32_t CPS_AVSystem::Write(CVideoVOB_PES* pes, int32_t isEnd, uint16_t* request) {
  if (fdwRequest != kPSRequestVideo) return LogError(kErrPSVideoRequest, "Don't match video Request.\n");
  CPESArea* area = nullptr;
  (void)pes->GetPESArea(&area);
  if (!area) {
    if (isEnd != 1) return 0;
    m_isVideoActive = 0;
    return MakeRequest(request, 0);
  }
  uint32_t frames = 0, attribute = 0;
  (void)pes->GetFrameCount(&frames);
  (void)pes->GetAttribute(&attribute);
  pes->Set(nullptr, 0, 0);
  int32_t status = WriteHeaders("Can't write video PackHeader.\n");
  if (status < 0) {
    delete area;
    return status;
  }
  status = WritePacketArea(area, "Can't write video packet data.\n");
  if (status < 0) return status;
  m_udwTotalVideoFrames += frames;
  g_LogObject.PrintTrace("Video Frame Count %d\n", frames);
  if (attribute & kVideoAttrGOPEnd) m_isGOPEnd = 1;
  return MakeRequest(request, isEnd ? 10 : 0);
}

int32_t CPS_AVSystem::GetStatus(uint32_t* videoFrames, uint32_t* audioSamples, uint32_t bytes[2],
                                uint16_t* status) const {
  *videoFrames = m_udwTotalVideoFrames;
  *audioSamples = m_udwTotalAudioSamples;
  qv::stream::SplitWords(uint64_t{m_udwPacks} * m_udwPackSize, bytes);
  *status = m_uwStatus;
  return 0;
}

int32_t CPS_AVSystem::SetTotalVideoFrame(uint32_t frames) {
  m_udwTotalVideoFrame = frames;
  return 0;
}

int32_t CPS_AVSystem::PushVideoFrameSize(uint32_t size) {
  if (m_udwPushedSizes > 0) {
    try {
      m_VideoSizes.push_back(size);
    } catch (const std::bad_alloc&) {
      return LogError(kErrPSVideoSizeRingFull, "Video size ring full : %d\n", size);
    }
  }
  ++m_udwPushedSizes;
  // The trace shows where a ring of 64 entries would have written next.
  g_LogObject.PrintTrace("VHide : m_uwVideoSizeArrayWriteIndex : %d\n", m_udwPushedSizes % kSizeRingEntries);
  return 0;
}

int32_t CPS_AVSystem::AddUsedVideoBuffer(uint32_t size) {
  m_udwUsedVideoBuffer += size;
  g_LogObject.PrintTrace("WHide : Used Video Buffer Size :%d \n", m_udwUsedVideoBuffer);
  return 0;
}
