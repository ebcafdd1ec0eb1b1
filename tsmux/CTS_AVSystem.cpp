#include "tsmux/CTS_AVSystem.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "stream/log/LogError.h"
#include "tsmux/CAudioPES.h"
#include "tsmux/CTS_PacketArea.h"
#include "tsmux/CVideoPES.h"
#include "tsmux/TsPackets.h"
#include "tsmux/TsStatus.h"

using qv::stream::LogError;

namespace {

constexpr uint16_t kEndVideo = 0x0001;
constexpr uint16_t kEndAC3 = 0x0002;
constexpr uint16_t kEndMPEG1 = 0x0004;
constexpr uint32_t kFreeRunningByteRate = 1500000;
constexpr uint32_t kTicksPerPacketByteRate = 16920000;  // 188 × 90,000
constexpr uint32_t kLeakByteRate = 47000000;            // 188 × 250,000: a 2 Mbit/s drain
constexpr uint32_t kPCRInterval = 9000;                 // 0.1 s
constexpr uint32_t kStartNullPackets = 20;
constexpr uint32_t kQueueSize = 64;
constexpr int32_t kAudioTBSize = 512;
constexpr int32_t kMPEG1MainBuffer = 3584;
constexpr uint32_t kAC3MainBufferExtra = 736;

constexpr const char* kAC3UnderflowText = "Broken Audio-Buffer1? (Buffer Underflow) \n";
constexpr const char* kMPEG1UnderflowText = "Broken Audio-Buffer2? (Buffer Underflow) \n";

void Warn(const char* text) {
  g_LogObject.PrintWarning("! Warning : ");
  g_LogObject.PrintWarning(text);
}

int64_t Signed(uint64_t v) { return static_cast<int64_t>(v); }

}  // namespace

CTS_AVSystem::CTS_AVSystem() = default;

int32_t CTS_AVSystem::Emit(const uint8_t* packet, int32_t allocCode, const char* failText) {
  return m_batch.Append(this, packet, kTsPacketSize, allocCode, failText);
}

int32_t CTS_AVSystem::EmitNull() {
  static const std::array<uint8_t, kTsPacketSize> kNull = [] {
    std::array<uint8_t, kTsPacketSize> packet{};
    qv::tsmux::BuildNullPacket(packet.data());
    return packet;
  }();
  return Emit(kNull.data(), kErrTsNullAlloc, qv::tsmux::kTsNullFailText);
}

int32_t CTS_AVSystem::SetParams(const STSParam* params) {
  m_param = *params;
  const STSParam p = m_param;
  g_LogObject.PrintTrace("dbAC3SamplingRate : %d\n", p.dbAC3SamplingRate);
  g_LogObject.PrintTrace("iAC3NumChannel : %d\n", p.iAC3NumChannel);
  g_LogObject.PrintTrace("iAC3SamplingBit : %d\n", p.iAC3SamplingBit);
  g_LogObject.PrintTrace("dbMP2SamplingRate : %d\n", p.dbMP2SamplingRate);
  g_LogObject.PrintTrace("iMP2NumChannel : %d\n", p.iMP2NumChannel);
  g_LogObject.PrintTrace("iMP2SamplingBit : %d\n", p.iMP2SamplingBit);
  g_LogObject.PrintTrace("dbFrameRate : %d\n", p.dbFrameRate);
  g_LogObject.PrintTrace("udwStartPTM : %d\n", p.udwStartPTM);
  g_LogObject.PrintTrace("udwAC3AudioBitRate : %d\n", p.udwAC3AudioBitRate);
  g_LogObject.PrintTrace("udwMP2AudioBitRate : %d\n", p.udwMP2AudioBitRate);
  g_LogObject.PrintTrace("udwVideoBitRate : %d\n", p.udwVideoBitRate);
  g_LogObject.PrintTrace("udwAC3PlayTimeOf1AudioFrame : %d\n", p.udwAC3PlayTimeOf1AudioFrame);
  g_LogObject.PrintTrace("udwMP2PlayTimeOf1AudioFrame : %d\n", p.udwMP2PlayTimeOf1AudioFrame);
  g_LogObject.PrintTrace("udwAudioBound(No Use) : %d\n", p.udwAudioBound);
  g_LogObject.PrintTrace("uwInputAudioFormat : %d\n", p.uwInputAudioFormat);
  g_LogObject.PrintTrace("uwSampleRateCode(for AC-3) : %d\n", p.uwSampleRateCode);
  g_LogObject.PrintTrace("uwBitrateCode(for AC-3) : %d\n", p.uwBitrateCode);
  g_LogObject.PrintTrace("uwSurroundMode(for AC-3) : %d\n", p.uwSurroundMode);
  g_LogObject.PrintTrace("uwBitStreamMode(for AC-3) : %d\n", p.uwBitStreamMode);
  g_LogObject.PrintTrace("uwAudioCodingMode(for AC-3) : %d\n", p.uwAudioCodingMode);
  g_LogObject.PrintTrace("uwLangCode(for AC-3) : %d\n", p.uwLangCode);
  g_LogObject.PrintTrace("udwTimingOfInsertPSI : %d\n", p.udwTimingOfInsertPSI);
  g_LogObject.PrintTrace("udwSystemBitRate : %d\n", p.udwSystemBitRate);
  g_LogObject.PrintTrace("udwVideoPID : %d\n", p.udwVideoPID);
  g_LogObject.PrintTrace("udwAC3AudioPID : %d\n", p.udwAC3AudioPID);
  g_LogObject.PrintTrace("udwMP2AudioPID : %d\n", p.udwMP2AudioPID);
  g_LogObject.PrintTrace("udwPMTPID : %d\n", p.udwPMTPID);
  return 0;
}

void CTS_AVSystem::InitClock() {
  if (m_param.udwSystemBitRate == kTsFreeRunning) {
    m_udwByteRate = kFreeRunningByteRate;
    m_isFreeRunning = 1;
  } else {
    m_udwByteRate = m_param.udwSystemBitRate >> 3;
  }
  const uint64_t b = m_udwByteRate;
  m_udwLeak = static_cast<uint32_t>(kLeakByteRate / b);
  m_uqwPCRBase = 0;
  m_udwPCRExt = 0;
  m_udwPCRFrac = 0;
  m_uqwPrevBase = 0;
  // 64-bit, so 300 × r is exact at every accepted rate.
  m_udwBaseInc = static_cast<uint32_t>(kTicksPerPacketByteRate / b);
  const uint64_t r300 = 300 * (kTicksPerPacketByteRate - b * m_udwBaseInc);
  m_udwExtInc = static_cast<uint32_t>(r300 / b);
  m_udwFracInc = static_cast<uint32_t>(r300 % b);
}

void CTS_AVSystem::AdvanceClock() {
  m_uqwPrevBase = m_uqwPCRBase;
  m_udwPCRFrac += m_udwFracInc;
  if (m_udwPCRFrac >= m_udwByteRate) {
    m_udwPCRFrac -= m_udwByteRate;
    ++m_udwPCRExt;
  }
  m_udwPCRExt += m_udwExtInc;
  if (m_udwPCRExt >= 300) {
    m_udwPCRExt -= 300;
    ++m_uqwPCRBase;
  }
  m_uqwPCRBase += m_udwBaseInc;
}

void CTS_AVSystem::DrainTransportBuffers() {
  const int32_t leak = static_cast<int32_t>(m_udwLeak);
  m_ac3.tbFullness = std::max(0, m_ac3.tbFullness - leak);
  m_mp2.tbFullness = std::max(0, m_mp2.tbFullness - leak);
}

int32_t CTS_AVSystem::WritePSI() {
  uint8_t packet[kTsPacketSize];
  qv::tsmux::BuildPAT(packet, m_param, m_uwPSICounter);
  if (int32_t st = Emit(packet, kErrTsPATAlloc, qv::tsmux::kTsPATFailText); st != 0) return st;
  AdvanceClock();
  qv::tsmux::BuildPMT(packet, m_param, m_uwPSICounter);
  if (int32_t st = Emit(packet, kErrTsPMTAlloc, qv::tsmux::kTsPMTFailText); st != 0) return st;
  AdvanceClock();
  m_uwPSICounter = static_cast<uint16_t>((m_uwPSICounter + 1) & 0x0F);
  m_uqwLastPSI = m_uqwPCRBase;
  return 0;
}

int32_t CTS_AVSystem::Open(CStream* stream, uint16_t* request, qv::stream::OutputRequestQueue* fifo) {
  if (int32_t st = CAVStream::Open(stream, fifo); st != 0) return st;
  m_udwLeak = 0;
  m_isFreeRunning = 0;
  const uint32_t rate = m_param.udwSystemBitRate;
  if (rate != kTsFreeRunning && (rate < kMinSystemBitRate || rate > kMaxSystemBitRate)) {
    CAVStream::Close();
    return LogError(kErrTsSystemBitRate, "Illegal System Bit-Rate : %d (TS_AVSysytem) \n", rate);
  }
  InitClock();
  if (m_param.udwStartPTM == 0xFFFFFFFF) m_param.udwStartPTM = kTsDefaultStartPTM;

  m_uwRequest = kTsRequestNone;
  m_udwSamples = 0;
  m_isVideoActive = 1;
  m_pVideoPES = nullptr;
  m_ac3 = Audio{};
  m_mp2 = Audio{};
  m_ac3.isActive = m_mp2.isActive = 1;
  m_ac3.nextDTS = m_mp2.nextDTS = m_param.udwStartPTM;
  m_ac3.samplingRate = m_param.dbAC3SamplingRate;
  m_mp2.samplingRate = m_param.dbMP2SamplingRate;
  m_uqwLastPSI = m_uqwLastPCR = 0;
  m_udwLastVideoCC = 0;
  m_uqwVideoFrames = 0;
  m_uwPSICounter = 0;
  m_iVideoOccupancy = 0;
  m_udwFrameBytes = 0;
  m_uqwVideoPayload = 0;
  m_uqwVideoRemoved = 0;
  std::fill(std::begin(m_audwFrameQueue), std::end(m_audwFrameQueue), 0u);
  m_uwQueueRead = m_uwQueueWrite = 0;
  m_iVideoFrames = 0;
  m_uwEndFlags = 0;
  m_udwFrameTicks = m_param.dbFrameRate ? 900000000u / m_param.dbFrameRate : 0;

  if (m_param.udwVideoBitRate >= 2500000) {
    m_udwVideoBufSize = 210000;
  } else {
    // 32-bit product, as the buffer model was tuned with it: 745/2^24 ≈ 1/22518 of the rate, in 2 KiB units.
    m_udwVideoBufSize = ((m_param.udwVideoBitRate * 745u) >> 24) << 11;
  }
  g_LogObject.PrintTrace("m_dwMaxSizeOfVideoBuff : %d \n", m_udwVideoBufSize);

  int32_t st = Schedule(request);
  for (uint32_t i = 0; st == 0 && i < kStartNullPackets; ++i) st = EmitNull();
  if (st == 0) st = WritePSI();
  if (st != 0) CAVStream::Close();
  return st;
}

CTS_AVSystem::AudioKind CTS_AVSystem::AC3Kind() const {
  return {m_param.udwAC3AudioPID,
          kEndAC3,
          "Can't Set AC3Audio-PID!\n",
          "AC3-Audio PES Request. (TS_AVSysytem) \n",
          "AC3-Audio Stream is End. (TS_AVSysytem) \n",
          kAC3UnderflowText};
}

CTS_AVSystem::AudioKind CTS_AVSystem::MPEG1Kind() const {
  return {m_param.udwMP2AudioPID,
          kEndMPEG1,
          "Can't Set MP2Audio-PID!\n",
          "MPEG1-Audio PES Request. (TS_AVSysytem) \n",
          "MPEG1-Audio Stream is End. (TS_AVSysytem) \n",
          kMPEG1UnderflowText};
}

int32_t CTS_AVSystem::Schedule(uint16_t* request) {
  m_uwRequest = kTsRequestNone;
  for (;;) {
    if (!m_isVideoActive && !m_ac3.isActive && !m_mp2.isActive) {
      m_uwRequest = kTsRequestEnd;
      g_LogObject.PrintTrace("Audio/Video stream end\n");
      *request = m_uwRequest;
      // The caller waits for the output to drain once the end is asked for: nothing may stay gathered.
      if (int32_t st = m_batch.Flush(this); st != 0) return LogError(st, "Can't write the last packets.\n");
      return 0;
    }
    if (m_isVideoActive && !m_pVideoPES) m_uwRequest = kTsRequestVideo;
    else if (m_ac3.isActive && !m_ac3.pes) m_uwRequest = kTsRequestAC3;
    else if (m_mp2.isActive && !m_mp2.pes) m_uwRequest = kTsRequestMPEG1;
    if (m_uwRequest != kTsRequestNone) {
      *request = m_uwRequest;
      return 0;
    }

    uint32_t written = 0;
    if (Signed(m_uqwPCRBase - m_uqwLastPCR) >= int64_t{kPCRInterval} - m_udwBaseInc) {
      uint8_t packet[kTsPacketSize];
      qv::tsmux::BuildPCRPacket(packet, m_param.udwVideoPID, m_udwLastVideoCC, m_uqwPCRBase, m_udwPCRExt);
      if (int32_t st = Emit(packet, kErrTsPMTAlloc, qv::tsmux::kTsPCRFailText); st != 0) return st;
      m_uqwLastPCR = m_uqwPCRBase;
      written = 1;
    }
    if (!written) {
      if (int32_t st = WriteAudioPacket(m_ac3, AC3Kind(), false, &written); st != 0) return st;
    }
    if (!written) {
      if (int32_t st = WriteAudioPacket(m_mp2, MPEG1Kind(), true, &written); st != 0) return st;
    }
    if (!written) {
      if (int32_t st = WriteVideoPacket(&written); st != 0) return st;
    }
    if (!written) {
      DrainTransportBuffers();
      if (!m_isFreeRunning) {
        if (int32_t st = EmitNull(); st != 0) return st;
      }
    }
    AdvanceClock();
    if (int32_t st = UpdateBuffers(); st != 0) return st;
  }
}

int32_t CTS_AVSystem::WriteAudioPacket(Audio& a, const AudioKind& kind, bool fixedMainBuffer, uint32_t* written) {
  *written = 0;
  if (!a.isActive || !a.pes) return 0;
  if (Signed(m_uqwPCRBase) <= Signed(a.nextDTS) - Signed(a.lead)) return 0;
  if (a.framesInBuffer > 1) return 0;
  if (a.blockedUntil >= m_uqwPCRBase) return 0;
  if (fixedMainBuffer) {
    if (kMPEG1MainBuffer - a.mainOccupancy <= 184) return 0;
  } else if (a.frameBytes + kAC3MainBufferExtra - static_cast<uint32_t>(a.mainOccupancy) <= 184) {
    return 0;
  }

  // Cut straight into the output request.
  qv::tsmux::PacketInfo info;
  int32_t cut = m_batch.AppendFilled(this, kTsPacketSize, kErrAudioPESPacketAlloc,
                                          "Can't write audio packet to TS.\n", [&](uint8_t* packet) {
    if (int32_t st = a.pes->ReadInto(packet, &info); st != 0) return LogError(st, "Can't Get TS-packet(audio)!\n");
    qv::tsmux::SetPacketPID(packet, kind.pid);
    if (info.pcr) qv::tsmux::PutPCR(info.pcr, m_uqwPCRBase, m_udwPCRExt);
    return 0;
  });
  if (cut != 0) return cut;
  a.framesInBuffer += static_cast<int32_t>(info.frames);
  a.mainOccupancy += static_cast<int32_t>(info.payloadSize);
  if (info.isLast) {
    m_udwSamples += a.pes->GetSampleCount();
    a.pes->Close();
    g_LogObject.PrintTrace(kind.requestText);
    a.pes = nullptr;
    if (m_uwEndFlags & kind.endFlag) {
      g_LogObject.PrintTrace(kind.endText);
      a.isActive = 0;
    }
  }
  *written = 1;

  a.tbFullness += 188 - static_cast<int32_t>(m_udwLeak);
  if (kAudioTBSize - a.tbFullness < 188) {
    const int64_t leak = m_udwLeak;
    const int64_t n = (a.tbFullness - 324 + leak - 1) / leak;
    a.blockedUntil = m_uqwPCRBase + static_cast<uint64_t>(n * kLeakByteRate / m_udwByteRate);
  }
  return 0;
}

int32_t CTS_AVSystem::WriteVideoPacket(uint32_t* written) {
  *written = 0;
  if (!m_isVideoActive || !m_pVideoPES) return 0;
  if (m_iVideoFrames + 1 >= static_cast<int32_t>(kQueueSize)) return 0;
  if (static_cast<int32_t>(m_udwVideoBufSize) - m_iVideoOccupancy <= 184) return 0;

  DrainTransportBuffers();
  // A PES's first packet carries a PCR; the PAT and the PMT go before it when they are due.
  if (m_pVideoPES->IsFirstPacketNext() &&
      Signed(m_uqwPCRBase - m_uqwLastPSI) > int64_t{m_param.udwTimingOfInsertPSI} - 2 * int64_t{m_udwBaseInc}) {
    if (int32_t st = WritePSI(); st != 0) return st;
  }
  // Cut straight into the output request.
  qv::tsmux::PacketInfo info;
  int32_t st = m_batch.AppendFilled(this, kTsPacketSize, kErrVideoPESPacketAlloc, "Can't write video packet to TS.\n",
                                    [&](uint8_t* packet) {
    if (int32_t cut = m_pVideoPES->ReadInto(packet, &info); cut != 0)
      return LogError(cut, "Can't Get TS-packet(video)!\n");
    m_udwLastVideoCC = packet[3] & 0x0Fu;
    qv::tsmux::SetPacketPID(packet, m_param.udwVideoPID);
    if (info.pcr) {
      qv::tsmux::PutPCR(info.pcr, m_uqwPCRBase, m_udwPCRExt);
      m_uqwLastPCR = m_uqwPCRBase;
    }
    return 0;
  });
  if (st != 0) return st;
  const uint32_t payload = info.payloadSize;
  const uint32_t isLast = info.isLast;
  m_iVideoOccupancy += static_cast<int32_t>(payload);
  m_udwFrameBytes += payload;

  if (isLast) {
    const uint32_t count = m_pVideoPES->GetFrameCount();
    for (uint32_t i = 0; i < count; ++i) {
      ++m_iVideoFrames;
      m_audwFrameQueue[m_uwQueueWrite] = m_udwFrameBytes;
      g_LogObject.PrintTrace("[C]Used Video Frame(in Buffer) ++ , Size :%d \n", m_udwFrameBytes);
      g_LogObject.PrintTrace("[C]Current PCR :%d  \n", m_uqwPCRBase);
      g_LogObject.PrintTrace("[C]Number of Video-Frame in Buffer :%d  \n", m_iVideoFrames);
      m_uwQueueWrite = static_cast<uint16_t>((m_uwQueueWrite + 1) % kQueueSize);
      m_udwFrameBytes = 0;
    }
    g_LogObject.PrintTrace("Video Frame Count %d\n", count);
    m_uqwVideoFrames += count;
    m_pVideoPES->Close();
    g_LogObject.PrintTrace("Video PES Request. (TS_AVSysytem) \n");
    m_pVideoPES = nullptr;
    if (m_uwEndFlags & kEndVideo) m_isVideoActive = 0;
  }
  m_uqwVideoPayload += payload;
  *written = 1;
  return 0;
}

void CTS_AVSystem::UpdateAudio(Audio& a, const char* underflowText) {
  if (!a.isActive || m_uqwPCRBase < a.nextDTS) return;
  a.mainOccupancy -= static_cast<int32_t>(a.frameBytes);
  if (++a.frameInPES == a.framesPerPES) {
    a.frameInPES = 0;
    a.mainOccupancy -= static_cast<int32_t>(a.pesHeaderBytes);
  }
  if (a.mainOccupancy < 0) {
    a.mainOccupancy = 0;
    Warn(underflowText);
  }
  a.tickFracAcc += a.tickFracPerFrame;
  if (a.tickFracAcc >= a.samplingRate) {
    a.tickFracAcc -= a.samplingRate;
    ++a.nextDTS;
  }
  a.nextDTS += a.ticksPerFrame;
  --a.framesInBuffer;
}

int32_t CTS_AVSystem::UpdateBuffers() {
  if (m_isVideoActive) {
    const uint64_t removal = m_uqwVideoRemoved * m_udwFrameTicks + m_param.udwStartPTM;
    if (m_uqwPCRBase >= removal) {
      if (m_iVideoFrames < 0) return LogError(kErrTsSystemVideoUnderflow, "Broken Video-Buffer!(Buffer Underflow) \n");
      --m_iVideoFrames;
      const uint32_t size = m_audwFrameQueue[m_uwQueueRead];
      g_LogObject.PrintTrace("[C]Used Video Frame(in Buffer) -- , Size :%d \n", size);
      g_LogObject.PrintTrace("[C]Current PCR :%d  \n", m_uqwPCRBase);
      g_LogObject.PrintTrace("[C]Number of Video-Frame in Buffer :%d  \n", m_iVideoFrames);
      m_iVideoOccupancy -= static_cast<int32_t>(size);
      if (m_iVideoOccupancy < 0) {
        m_iVideoOccupancy = 0;
        Warn("Broken Video-Buffer? (Buffer Underflow) \n");
      }
      m_uwQueueRead = static_cast<uint16_t>((m_uwQueueRead + 1) % kQueueSize);
      ++m_uqwVideoRemoved;
    }
  }
  UpdateAudio(m_ac3, kAC3UnderflowText);
  UpdateAudio(m_mp2, kMPEG1UnderflowText);
  return 0;
}

int32_t CTS_AVSystem::PutAudioPES(CAudioPES* pes, uint32_t isEnd, uint16_t* request) {
  Audio* a = nullptr;
  if (*request == kTsRequestAC3 && m_uwRequest == kTsRequestAC3) a = &m_ac3;
  else if (*request == kTsRequestMPEG1 && m_uwRequest == kTsRequestMPEG1) a = &m_mp2;
  if (!a) return LogError(kErrTsSystemAudioRequest, "Don't match audio Request.\n");
  const bool isAC3 = a == &m_ac3;

  if (!pes->IsOpen()) {
    if (!isEnd) return 0;
    a->isActive = 0;
    return Schedule(request);
  }
  const uint32_t samples = pes->GetSampleCount();
  g_LogObject.PrintTrace("Audio Sample Count %d\n", samples);
  if (a->frameBytes == 0) {
    const uint32_t frames = pes->GetFrameCount();
    if (frames == 0 || a->samplingRate == 0)
      return LogError(kErrTsSystemAudioPES, "Illegal Audio PES : %d frames at %d Hz (TS_AVSysytem) \n", frames,
                      a->samplingRate);
    a->framesPerPES = frames;
    const uint64_t t = uint64_t{samples / frames} * 90000;
    a->ticksPerFrame = static_cast<uint32_t>(t / a->samplingRate);
    a->tickFracPerFrame = static_cast<uint32_t>(t % a->samplingRate);
  }
  a->pes = pes;
  a->frameBytes = pes->GetFrameSize();
  uint32_t header = 0;
  (void)pes->GetHeaderSize(&header);
  a->pesHeaderBytes = header;
  a->lead = uint64_t{a->frameBytes} * 16 * 90000 / 2000000;
  if (!isAC3) a->lead = std::max<uint64_t>(a->lead, 20 * uint64_t{m_udwBaseInc});
  if (isEnd) m_uwEndFlags |= isAC3 ? kEndAC3 : kEndMPEG1;
  return Schedule(request);
}

int32_t CTS_AVSystem::PutVideoPES(CVideoPES* pes, uint32_t isEnd, uint16_t* request) {
  if (m_uwRequest != kTsRequestVideo) return LogError(kErrTsSystemVideoRequest, "Don't match video Request.\n");
  if (!pes->IsOpen()) {
    if (!isEnd) return 0;
    m_isVideoActive = 0;
    return Schedule(request);
  }
  if (m_udwFrameTicks == 0)
    return LogError(kErrTsSystemFrameRate, "Unknown Video Frame-Rate : %d (TS_AVSysytem) \n", m_param.dbFrameRate);
  m_pVideoPES = pes;
  if (isEnd) m_uwEndFlags |= kEndVideo;
  return Schedule(request);
}

int32_t CTS_AVSystem::GetStatus(uint32_t* frames, uint32_t* samples, uint32_t bytes[2]) const {
  *frames = static_cast<uint32_t>(m_uqwVideoFrames);
  *samples = m_udwSamples;
  qv::stream::SplitWords(m_uqwVideoPayload, bytes);
  return 0;
}
