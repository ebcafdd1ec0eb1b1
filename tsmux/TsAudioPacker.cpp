#include "tsmux/TsAudioPacker.h"

#include <cstring>
#include <new>

#include "stream/areas/CPESArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/CAudioPES.h"

using qv::stream::LogError;

namespace qv::tsmux {

namespace {

// The longer first PES header (18 bytes) plus at most 8 stuffing bytes.
constexpr uint32_t kHeaderRoom = 26;

}  // namespace

void AdvanceAudioPTS(uint64_t* pts, uint32_t* acc, uint32_t ticks, uint32_t rem, uint32_t rate, uint32_t frames) {
  uint64_t sum = uint64_t{*acc} + uint64_t{rem} * frames;
  if (sum >= rate) {
    *pts += sum / rate;
    sum %= rate;
  }
  *acc = static_cast<uint32_t>(sum);
  *pts += uint64_t{ticks} * frames;
}

void FinishAudioHeader(uint8_t* header, uint32_t length, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing) {
  if (*stuffing > 0 && *stuffing <= 8) {
    std::memset(header + length, 0xFF, *stuffing);
    length += *stuffing;
    header[8] = static_cast<uint8_t>(header[8] + *stuffing);
    *stuffing = 0;
  }
  const uint32_t packetLength = length + bytes - 6;
  header[4] = static_cast<uint8_t>(packetLength >> 8);
  header[5] = static_cast<uint8_t>(packetLength);
  *headerSize = length;
  g_LogObject.PrintTrace("-- MakePESHeader !!-------------\n");
}

void TsAudioPacker::SetFrameClock(uint32_t samplesPerFrame, uint32_t rate) {
  const uint64_t t = uint64_t{samplesPerFrame} * 90000;
  m_udwPTSOfFrame = static_cast<uint32_t>(t / rate);
  m_udwPTSRemOfFrame = static_cast<uint32_t>(t % rate);
  m_udwPTSRemDiv = rate;
  m_udwSampleRate = rate;
}

int32_t TsAudioPacker::PackPES(std::unique_ptr<CPluralArea> area, uint32_t bytes, uint32_t requested,
                               uint32_t frames, CAudioPES* pes, uint32_t bytesPerFrame, uint32_t samplesPerFrame,
                               int32_t allocCode, const char* stuffingTrace) {
  uint32_t shortfall = requested > bytes ? requested - bytes : 0;
  uint8_t header[kHeaderRoom] = {};
  uint32_t headerSize = 0;
  MakePESHeader(header, bytes, &headerSize, &shortfall);
  const int32_t status = HandOver(header, headerSize, std::move(area), pes, frames, samplesPerFrame, bytesPerFrame,
                                  allocCode, stuffingTrace);
  m_isFirstPES = 0;
  if (status >= 0) Dump();
  return status;
}

int32_t TsAudioPacker::HandOver(const uint8_t* header, uint32_t headerSize, std::unique_ptr<CPluralArea> area,
                                CAudioPES* pes, uint32_t frames, uint32_t samplesPerFrame, uint32_t bytesPerFrame,
                                int32_t allocCode, const char* stuffingTrace) {
  std::unique_ptr<CPESArea> pesArea(new (std::nothrow) CPESArea);
  if (!pesArea) return LogError(allocCode, "Cannot alloc memory for Audio PES\n");
  const uint32_t stuffing = 0;  // what the header did not take is left out: the PES is shorter
  g_LogObject.PrintTrace("udwByteOfHeader = %d\n", headerSize);
  g_LogObject.PrintTrace(stuffingTrace, stuffing);
  int32_t status = pesArea->Open(header, headerSize, area.get(), stuffing);
  if (status < 0) return status;
  area.release();
  const uint32_t pts32 = static_cast<uint32_t>(m_CurrentPTS);
  status = pes->Open(pesArea.get(), frames * samplesPerFrame, pts32, bytesPerFrame, frames);
  if (status >= 0) pesArea.release();
  g_LogObject.PrintTrace("PES data set ---\n");
  g_LogObject.PrintTrace("Number of Sample = %d\n", frames * samplesPerFrame);
  g_LogObject.PrintTrace("Number of Frame = %d\n", frames);
  g_LogObject.PrintTrace("PTS of Top Frame = %d\n", pts32);
  // The PES reached `pes`, whatever its Open answered: its frames count on the clock.
  AdvanceAudioPTS(&m_CurrentPTS, &m_udwPTSRemAcc, m_udwPTSOfFrame, m_udwPTSRemOfFrame, m_udwPTSRemDiv, frames);
  return status;
}

void TsAudioPacker::Dump() const {
  g_LogObject.PrintTrace("m_udwByteOfPrevPESFramePiece = %d\n", m_udwByteOfPrevPESFramePiece);
  g_LogObject.PrintTrace("m_udwPTSOfFrame = %d\n", m_udwPTSOfFrame);
  g_LogObject.PrintTrace("m_udwPTSRemOfFrame = %d\n", m_udwPTSRemOfFrame);
  g_LogObject.PrintTrace("m_isFirstPES = %d\n", m_isFirstPES);
  const uint32_t pts = static_cast<uint32_t>(m_CurrentPTS);
  g_LogObject.PrintTrace("m_udwCurrentPTS = %d\n", pts);
  g_LogObject.PrintTrace("m_udwPTSRemAcc = %d\n", m_udwPTSRemAcc);
  g_LogObject.PrintTrace("m_udwSampleRate = %d\n", m_udwSampleRate);
}

}  // namespace qv::tsmux
