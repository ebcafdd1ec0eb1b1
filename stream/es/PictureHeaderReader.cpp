#include "stream/es/PictureHeaderReader.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "stream/CAVStream.h"
#include "stream/areas/CPluralArea.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "stream/files/CNVideoFileStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::stream {

// The board's FIFO stream and the video file stream answer the same request with a picture header.
static_assert(kVideoReadPictureHeader == kVideoUnitRequest);

void PictureHeaderReader::Reset() {
  m_current = SPictureData{};
  m_previous = Flags{};
  m_prevCounter = kNoCounter;
  m_framePeriod = 0;
}

void PictureHeaderReader::TakeCurrentFlags() {
  m_previous.lastPic = m_current.LastPic();
  m_previous.endOfData = m_current.EndOfData();
  m_previous.lastPicGOP = m_current.LastPicGOP();
  m_previous.picType = m_current.PicType();
}

int32_t PictureHeaderReader::Read(CAVStream& input, uint32_t* got, uint32_t* inputEnd) {
  *got = 0;
  g_LogObject.PrintTrace("Now Reading Picture Data ====== \n");
  CPluralArea* raw = nullptr;
  uint32_t read = 0;
  int32_t status = input.Read(&raw, kVideoReadPictureHeader, &read, inputEnd);
  std::unique_ptr<CPluralArea> area(raw);
  if (status < 0) return status;
  if (read != sizeof(SPictureData) || !area) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("Cannot Read Picture-data! (CMPEG2VideoES::ReadPictureData)\n");
    return 0;
  }

  // The header may come in several pieces (it can straddle two blocks): join them in order.
  uint8_t bytes[sizeof(SPictureData)] = {};
  uint32_t count = 0;
  uint32_t copied = 0;
  status = area->Register(&count);
  if (status < 0) return status;
  for (uint32_t i = 0; i < count && copied < sizeof bytes; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    status = area->Index(i, &data, &size);
    if (status < 0) return status;
    const uint32_t take = std::min<uint32_t>(size, sizeof bytes - copied);
    if (take > 0) std::memcpy(bytes + copied, data, take);
    copied += take;
  }
  for (uint32_t w = 0; w < 8; ++w)
    m_current.Phd[w] = uint32_t{bytes[4 * w]} | uint32_t{bytes[4 * w + 1]} << 8 |
                       uint32_t{bytes[4 * w + 2]} << 16 | uint32_t{bytes[4 * w + 3]} << 24;
  Dump();

  // The end-of-data header describes no picture: its sequence end code is neither a reference nor a B picture.
  if (m_current.EndOfData()) m_current.Phd[1] &= ~(uint32_t{0x07} << 16);
  *got = sizeof(SPictureData);
  return 0;
}

int32_t PictureHeaderReader::Check(uint32_t frameRate) {
  const uint32_t counter = m_current.Counter();
  if (m_prevCounter != kNoCounter && counter != ((m_prevCounter + 1u) & 0xFF)) {
    if (m_traceChecks) g_LogObject.PrintTrace("m_PictureData.Phd0Counter %d\n", counter);
    return LogError(kErrPictureHeaderContinuity, "Illegal Continuous-Counter! (CMPEG2VideoES::ReadPictureData)\n");
  }
  if (m_traceChecks) g_LogObject.PrintTrace("m_PictureData.Phd0Counter %d\n", counter);
  m_prevCounter = static_cast<uint16_t>(counter);

  const uint32_t rateCode = m_current.FramerateCode();
  // A frame rate never set would divide by zero: it is as unusable as a bad code.
  if (rateCode < 1 || rateCode > 8 || frameRate == 0) {
    if (m_traceChecks) g_LogObject.PrintTrace("m_PictureData.Phd2FramerateCode %d\n", rateCode);
    return LogError(kErrPictureHeaderFrameRate,
                    "Illegal FrameRate(Picture-data)! (CMPEG2VideoES::ReadPictureData)\n");
  }
  m_framePeriod = static_cast<uint32_t>(uint64_t{900000000} / frameRate);
  // Every form traces the frame period it takes.
  g_LogObject.PrintTrace("dwFR %d\n", m_framePeriod);
  return 0;
}

void PictureHeaderReader::Dump() const {
  const SPictureData& p = m_current;
  g_LogObject.PrintTrace("*** Dump Picture-Data *** \n");
  g_LogObject.PrintTrace("Phd0Counter %d\n", p.Counter());
  g_LogObject.PrintTrace("Phd1SeqHeadflag %d\n", p.SeqHead() ? 1 : 0);
  g_LogObject.PrintTrace("Phd1GOPflag %d\n", p.GOP() ? 1 : 0);
  g_LogObject.PrintTrace("Phd1EPointflag %d\n", p.EPoint() ? 1 : 0);
  g_LogObject.PrintTrace("Phd1ChgBpsflag %d\n", p.ChgBps() ? 1 : 0);
  g_LogObject.PrintTrace("Phd1LastPicflag %d\n", p.LastPic() ? 1 : 0);
  g_LogObject.PrintTrace("Phd1LastPicGOPflag %d\n", p.LastPicGOP() ? 1 : 0);
  g_LogObject.PrintTrace("Phd1EndOfDataflag %d\n", p.EndOfData() ? 1 : 0);
  g_LogObject.PrintTrace("Phd1zero %d\n", (p.Phd[1] >> 7) & 1);
  g_LogObject.PrintTrace("Phd1TopFieldflag %d\n", (p.Phd[1] >> 8) & 1);
  g_LogObject.PrintTrace("Phd1RepFieldflag %d\n", (p.Phd[1] >> 9) & 1);
  g_LogObject.PrintTrace("Phd1SceneChgflag %d\n", (p.Phd[1] >> 10) & 1);
  g_LogObject.PrintTrace("Phd1PicTypeflag %d\n", p.PicType());
  g_LogObject.PrintTrace("Phd1TSdistance %d\n", p.TSdistance());
  g_LogObject.PrintTrace("Phd2AveQstep %d\n", p.Phd[2] & 0xFFFF);
  g_LogObject.PrintTrace("Phd2FramerateCode %d\n", p.FramerateCode());
  g_LogObject.PrintTrace("Phd2DisplayField %d\n", (p.Phd[2] >> 20) & 0x03);
  g_LogObject.PrintTrace("Phd3StuffingLow %d\n", p.Phd[3] & 0xFFFF);
  g_LogObject.PrintTrace("Phd3StuffingHigh %d\n", p.Phd[3] >> 16);
  g_LogObject.PrintTrace("Phd4StuffLengthLow %d\n", p.Phd[4] & 0xFFFF);
  g_LogObject.PrintTrace("Phd4StuffLengthHigh %d\n", p.Phd[4] >> 16);
  g_LogObject.PrintTrace("Phd5Timecode %d:%d:%d:%d\n", p.Phd[5] & 0xFF, (p.Phd[5] >> 8) & 0xFF,
                         (p.Phd[5] >> 16) & 0xFF, p.Phd[5] >> 24);
  g_LogObject.PrintTrace("Phd6Bitrate %u\n", p.Phd[6]);
}

}  // namespace qv::stream
