#include "tsmux/CAC3TSSrc.h"

#include <cstring>
#include <memory>

#include "stream/CAVStream.h"
#include "stream/es/AudioFrames.h"
#include "stream/es/TimeStamp.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/TsAudioInputStatus.h"

using qv::stream::CountBegunFrames;
using qv::stream::kPTSOnlyPrefix;
using qv::stream::LogError;
using qv::stream::PutTimeStamp;
using qv::tsmux::FinishAudioHeader;

CAC3TSSrc::CAC3TSSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channelType, const SAC3VOBParam& param,
                     int32_t* status) {
  *status = 0;
  g_LogObject.PrintTrace("-- CAC3VOBSrc::Constructor -------------\n");
  m_CurrentPTS = param.udwInitialPTS;
  m_isFirstPES = 1;
  const uint8_t head[9] = {0x00, 0x00, 0x01, 0xBD, 0x07, 0xEC,
                           static_cast<uint8_t>(0x84 + param.fudwScramblingControl * 16 +
                                                (param.fudwOriginalOrCopy & 1)),
                           0x80, 0x05};
  std::memcpy(m_regHeader, head, sizeof head);
  PutTimeStamp(m_regHeader + 9, kPTSOnlyPrefix, param.udwInitialPTS);
  m_regHeader[14] = static_cast<uint8_t>(0x80 + param.ubSubStreamID);
  m_regHeader[15] = 0x00;
  m_regHeader[16] = 0x00;
  m_regHeader[17] = 0x01;
  if (rate != 48000 && rate != 44100 && rate != 32000) {
    *status = LogError(kErrTsAC3RateNotSupported, "VOB only support 48, 44.1, 32kHz audio (%d not)\n", rate);
    return;
  }
  if (channelType == 0) {
    *status = LogError(kErrTsAC3DualMono, "VOB doesn't support 1+1 format\n");
    return;
  }
  SetFrameClock(samplesPerFrame, rate);
  Dump();
}

void CAC3TSSrc::MakePESHeader(uint8_t* header, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing) const {
  std::memcpy(header, m_regHeader, 14);
  PutTimeStamp(header + 9, kPTSOnlyPrefix, m_CurrentPTS);
  uint32_t length = 14;
  if (m_isFirstPES) {
    header[7] |= 0x01;  // PES_extension_flag
    header[14] = 0x1E;  // P-STD_buffer_flag only
    header[15] = 0x60;  // scale 1 (1024 bytes), size 58
    header[16] = 0x3A;
    header[17] = 0xFF;
    header[8] = static_cast<uint8_t>(header[8] + 4);
    length = 18;
  }
  FinishAudioHeader(header, length, bytes, headerSize, stuffing);
}

int32_t CAC3TSSrc::Read(CAVStream* es, CAudioPES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                        uint32_t samplesPerFrame) {
  g_LogObject.PrintTrace("-- CAC3VOBSrc::Read -------------\n");
  *isEnd = 0;
  CPluralArea* raw = nullptr;
  uint32_t bytes = 0;
  uint32_t frames = 0;
  uint32_t requested = 0;
  int32_t status = 0;
  const bool frameRead = m_udwSampleRate == 44100;
  if (frameRead) {
    status = es->ReadFrames(&raw, &bytes, &frames, isEnd);
    requested = bytes;
  } else {
    if (bytesPerFrame == 0) return 0;
    requested = (kTsAudioPESPayload / bytesPerFrame) * bytesPerFrame;
    status = es->Read(&raw, requested, &bytes, isEnd);
  }
  std::unique_ptr<CPluralArea> area(raw);
  if (status < 0) return status;
  if (!area || bytes == 0) {
    Dump();
    return 0;
  }
  if (!frameRead) frames = CountBegunFrames(bytes, bytesPerFrame, &m_udwByteOfPrevPESFramePiece);
  return PackPES(std::move(area), bytes, requested, frames, pes, bytesPerFrame, samplesPerFrame,
                 kErrTsAC3PESAlloc, "udwByteOfStuffing = %d\n");
}
