#include "tsmux/CVideoPES.h"

#include "stream/log/LogError.h"
#include "tsmux/TsStatus.h"

namespace {
constexpr qv::tsmux::PacketiserCodes kVideoCodes{
    kErrVideoPESNotSet,    kErrVideoPESPartAlloc,   kErrVideoPESReadSize1,  kErrVideoPESReadSize2,
    kErrVideoPESReadSize3, kErrVideoPESReadPoint,   kErrVideoPESPacketAlloc,
    kErrVideoPESPacketOpen, kErrVideoPESAdaptationControl,
};
}  // namespace

CVideoPES::CVideoPES() : m_cutter(kVideoCodes) {}

int32_t CVideoPES::Open(CPluralArea* area, uint32_t frameCount, uint32_t attribute) {
  if (m_cutter.IsOpen()) return qv::stream::LogError(kErrVideoPESAlreadyOpen, "Already Opened CVideoPES! \n");
  if (int32_t st = m_cutter.Open(area); st != 0) return st;
  m_udwFrameCount = frameCount;
  m_udwAttribute = attribute;
  return 0;
}

int32_t CVideoPES::Read(CTS_PacketArea** packet) { return m_cutter.Read(packet, 0); }

int32_t CVideoPES::ReadInto(uint8_t* out, qv::tsmux::PacketInfo* info) { return m_cutter.ReadInto(out, 0, info); }

void CVideoPES::Close() {
  m_cutter.Close();
  m_udwFrameCount = 0;
  m_udwAttribute = 0;
}
