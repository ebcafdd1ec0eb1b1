#include "tsmux/CAudioPES.h"

#include "stream/log/LogError.h"
#include "tsmux/TsStatus.h"

namespace {
constexpr qv::tsmux::PacketiserCodes kAudioCodes{
    kErrAudioPESNotSet,    kErrAudioPESPartAlloc,   kErrAudioPESReadSize1,  kErrAudioPESReadSize2,
    kErrAudioPESReadSize3, kErrAudioPESReadPoint,   kErrAudioPESPacketAlloc,
    kErrAudioPESPacketOpen, kErrAudioPESAdaptationControl,
};
}  // namespace

CAudioPES::CAudioPES() : m_cutter(kAudioCodes) {}

int32_t CAudioPES::Open(CPluralArea* area, uint32_t sampleCount, uint32_t pts, uint32_t frameSize,
                        uint32_t frameCount) {
  if (m_cutter.IsOpen()) return qv::stream::LogError(kErrAudioPESAlreadyOpen, "Already Opened CAudioPES! \n");
  if (int32_t st = m_cutter.Open(area); st != 0) return st;
  m_udwSampleCount = sampleCount;
  m_udwPTS = pts;
  m_udwFrameSize = frameSize;
  m_udwFrameCount = frameCount;
  return 0;
}

int32_t CAudioPES::Read(CTS_PacketArea** packet) { return m_cutter.Read(packet, m_udwFrameSize); }

int32_t CAudioPES::ReadInto(uint8_t* out, qv::tsmux::PacketInfo* info) {
  return m_cutter.ReadInto(out, m_udwFrameSize, info);
}

void CAudioPES::Close() {
  m_cutter.Close();
  m_udwSampleCount = 0;
  m_udwPTS = 0;
  m_udwFrameSize = 0;
  m_udwFrameCount = 0;
}
