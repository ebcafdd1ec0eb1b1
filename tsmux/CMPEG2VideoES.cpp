#include "tsmux/CMPEG2VideoES.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "stream/areas/CMultiPluralArea.h"
#include "stream/areas/CPESArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/CVideoPES.h"

using qv::stream::LogError;

namespace qv::tsmux {

namespace {

constexpr uint32_t kPictureDataSize = 32;
constexpr uint32_t kHeaderRoom = 29;
constexpr CMPEG2VideoES::Param kDefaultParam = {0, 0, 1, 17162};

// Picture-data fields.
uint32_t Counter(const uint32_t* p) { return p[0] & 0xFF; }
bool GOPFlag(const uint32_t* p) { return p[1] & 0x02; }
bool LastPicFlag(const uint32_t* p) { return p[1] & 0x10; }
bool LastPicGOPFlag(const uint32_t* p) { return p[1] & 0x20; }
bool EndOfDataFlag(const uint32_t* p) { return p[1] & 0x40; }
uint32_t PicType(const uint32_t* p) { return (p[1] >> 16) & 0x07; }
uint32_t TSdistance(const uint32_t* p) { return (p[1] >> 19) & 0x03; }
uint32_t FramerateCode(const uint32_t* p) { return (p[2] >> 16) & 0x0F; }

// The 33-bit field of a PES time stamp: the clock modulo 2^33.
void PutTimeStamp(uint8_t* out, uint8_t prefix, uint64_t value) {
  const uint64_t v = value & ((uint64_t{1} << 33) - 1);
  out[0] = static_cast<uint8_t>((prefix << 4) | (((v >> 30) & 0x07) << 1) | 0x01);
  out[1] = static_cast<uint8_t>(v >> 22);
  out[2] = static_cast<uint8_t>((((v >> 15) & 0x7F) << 1) | 0x01);
  out[3] = static_cast<uint8_t>(v >> 7);
  out[4] = static_cast<uint8_t>(((v & 0x7F) << 1) | 0x01);
}

int32_t AreaBytes(CPluralArea* area, uint32_t* bytes, uint32_t* pieces) {
  *bytes = 0;
  *pieces = 0;
  uint32_t count = 0;
  if (int32_t s = area->Register(&count); s < 0) return s;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = area->Index(i, &data, &size); s < 0) return s;
    *bytes += size;
  }
  *pieces = count;
  return 0;
}

}  // namespace

CMPEG2VideoES::CMPEG2VideoES() { ResetState(); }

CMPEG2VideoES::~CMPEG2VideoES() { Close(); }

void CMPEG2VideoES::ResetState() {
  m_Param = kDefaultParam;
  m_isReadMode = 1;
  m_PTS = 0;
  m_DTS = 0;
  m_hasDTS = false;
  m_udwReorderDistance = 0;
  m_isStuffingPhase = 0;
  std::memset(m_PictureData, 0, sizeof m_PictureData);
  m_udwFrameTicks = 0;
  m_isFirstPES = 1;
  m_isPrevLastPic = 0;
  m_isPrevEndOfData = 0;
  m_isPrevLastPicGOP = 0;
  m_udwPrevPicType = 1;
  m_uwPrevCounter = 0xFFFF;
  m_udwPicDone = 0;
  m_udwPartLeft = 0;
  m_udwVideoBytes = 0;
  m_dwStuffBytes = -1;
  m_uwPending = 0;
  m_udwPendingAttr = 0;
  m_udwPendingFrames = 0;
}

int32_t CMPEG2VideoES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  const int32_t status = CAVStream::Open(stream, destination);
  if (status < 0) return status;
  m_pStream = stream;
  m_isReadMode = destination == nullptr ? 1 : 0;
  m_isFirstPES = 1;
  return 0;
}

void CMPEG2VideoES::Close() {
  delete m_pPendingArea;
  m_pPendingArea = nullptr;
  CAVStream::Close();
  m_pStream = nullptr;
  const uint32_t rate = m_udwFrameRate;
  ResetState();
  m_udwFrameRate = rate;  // the frame rate belongs to the video base, not to a run
}

int32_t CMPEG2VideoES::ReadForTS(CVideoPES* pes, uint32_t* isEnd) {
  *isEnd = 0;
  if (!m_isReadMode) return LogError(kErrTsVideoNotReadMode, "Not Read Mode! (CMPEG2VideoES::Read)\n");
  CMultiPluralArea* raw = nullptr;
  uint32_t bytes = 0;
  uint32_t frames = 0;
  uint32_t attribute = 0;
  int32_t status = MakePES_FIFOForTS(&raw, &bytes, &frames, &attribute, isEnd);
  std::unique_ptr<CMultiPluralArea> area(raw);
  if (status < 0) return status;
  if (!area || bytes == 0) return 0;

  std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[kHeaderRoom]);
  if (!header) return LogError(kErrTsVideoHeaderAlloc, "Cannnot Allocate PES-Header! (CMPEG2VideoES::Read)\n");
  uint32_t headerSize = 0;
  uint32_t padding = 0;
  (void)MakePESHeaderForTS(header.get(), &headerSize, &padding, bytes, attribute);
  std::unique_ptr<CPESArea> pesArea(new (std::nothrow) CPESArea);
  if (!pesArea) return LogError(kErrTsVideoPESAreaAlloc, "Cannot Allocate PEA-Area! (CMPEG2VideoES::Read)\n");
  status = pesArea->Open(header.get(), headerSize, area.get(), padding);
  if (status < 0) return status;
  area.release();  // the PES area owns the picture now
  status = pes->Open(pesArea.get(), frames, attribute);
  if (status < 0) return status;
  pesArea.release();
  return 0;
}

void CMPEG2VideoES::CountReference(uint32_t* attribute) {
  if (!(*attribute & kTsVideoAttrRefEnd)) {
    *attribute |= kTsVideoAttrRefEnd;
  } else if (!(*attribute & kTsVideoAttrRefEnd2)) {
    *attribute |= kTsVideoAttrRefEnd2;
    g_LogObject.PrintTrace("GOP_IP_ENDx2 ! (CMPEG2VideoES::ReadVideoData)\n");
  } else {
    *attribute |= kTsVideoAttrRefEnd3;
    g_LogObject.PrintTrace("GOP_IP_ENDx3 ! (CMPEG2VideoES::ReadVideoData)\n");
  }
}

int32_t CMPEG2VideoES::MakePES_FIFOForTS(CMultiPluralArea** areaOut, uint32_t* bytes, uint32_t* frames,
                                         uint32_t* attribute, uint32_t* isEnd) {
  *areaOut = nullptr;
  *bytes = 0;
  *frames = 0;
  *attribute = 0;
  uint32_t limit = m_udwPicDone == 0 ? m_udwVideoBytes : m_udwPicDone + static_cast<uint32_t>(m_dwStuffBytes);

  std::unique_ptr<CMultiPluralArea> area;
  if (m_uwPending != 0 && m_pPendingArea) {
    area.reset(m_pPendingArea);
    m_pPendingArea = nullptr;
    uint32_t pieces = 0;
    if (int32_t s = AreaBytes(area.get(), bytes, &pieces); s < 0) return s;
  } else {
    delete m_pPendingArea;
    m_pPendingArea = nullptr;
    area.reset(new (std::nothrow) CMultiPluralArea);
    if (!area || area->Open() < 0)
      return LogError(kErrTsVideoMultiAreaAlloc,
                      "Cannot Allocate CMultiPluralArea! (CMPEG2VideoES::MakePES_FIFO)\n");
  }

  // Keeps what this call gathered for the next one.
  auto pend = [&](uint16_t state) {
    m_uwPending = state;
    m_pPendingArea = area.release();
    m_udwPendingAttr = *attribute;
    m_udwPendingFrames = *frames;
    *bytes = 0;
    return 0;
  };
  auto deliver = [&](uint32_t size) {
    uint32_t total = 0;
    uint32_t pieces = 0;
    if (int32_t s = AreaBytes(area.get(), &total, &pieces); s < 0) return s;
    if (pieces == 0) return 0;  // nothing gathered: no area goes out
    *areaOut = area.release();
    *bytes = size;
    return 0;
  };

  for (;;) {
    uint32_t a = 0;
    bool resumeRead = false;
    switch (m_uwPending) {
      case 0:
        m_udwPendingAttr = 0;
        m_udwPendingFrames = 0;
        break;
      case 1:
        *attribute = m_udwPendingAttr;
        *frames = m_udwPendingFrames;
        break;
      case 2:
        *attribute = m_udwPendingAttr;
        *frames = m_udwPendingFrames;
        a = m_udwPendingAttr;
        resumeRead = true;
        break;
      default:
        return LogError(kErrTsVideoResultUnknown, "Result Unknown! (CMPEG2VideoES::MakePES_FIFO)\n");
    }

    if (!resumeRead && m_dwStuffBytes == -1) {
      uint32_t got = 0;
      uint32_t inputEnd = 0;
      if (int32_t s = ReadPictureData(&got, &inputEnd); s < 0) return s;
      if (got < kPictureDataSize) {
        *isEnd = inputEnd;
        if (!inputEnd) return pend(1);
        m_uwPending = 0;
        m_udwPendingAttr = 0;
        m_udwPendingFrames = 0;
        uint32_t total = 0;
        uint32_t pieces = 0;
        if (int32_t s = AreaBytes(area.get(), &total, &pieces); s < 0) return s;
        if (pieces == 0) return 0;
        // The file ended where the next picture's record was due: the picture in hand is whole (its stuffing
        // is empty) and ends the stream, so it goes out with its sequence end code instead of being dropped.
        *attribute |= kTsVideoAttrGOPEnd | kTsVideoAttrEndOfData;
        const uint32_t type = PicType(m_PictureData);
        if (type == 1 || type == 2) {
          if (*attribute & kTsVideoAttrRefEnd) g_LogObject.PrintTrace("Read Picture-Data End \n");
          CountReference(attribute);
        }
        *frames += 1;
        m_udwPicDone = 0;
        return deliver(total);
      }
      limit = m_udwPicDone == 0 ? m_udwVideoBytes : m_udwPicDone + static_cast<uint32_t>(m_dwStuffBytes);
    }
    m_uwPending = 0;

    if (a & kTsVideoAttrGOPEnd) {
      *attribute |= a;
    } else {
      if (m_udwPartLeft == m_udwVideoBytes && GOPFlag(m_PictureData) && !m_isStuffingPhase)
        a |= kTsVideoAttrGOPStart;
      *attribute |= a;
      const uint32_t want = m_udwPartLeft;
      CPluralArea* rawPiece = nullptr;
      uint32_t got = 0;
      uint32_t freshEnd = 0;
      int32_t status = ReadVideoData(want, &rawPiece, &got, frames, attribute, &freshEnd);
      std::unique_ptr<CPluralArea> piece(rawPiece);
      if (status < 0) return status;
      *isEnd |= freshEnd;
      if (got == want) {
        if (m_isStuffingPhase) limit += 1;  // the picture's stuffing part is still to come in this call
        if (piece) {
          if (int32_t s = area->Add(piece.get()); s < 0) return s;
          piece.release();
        }
        *bytes += want;
      } else if (!freshEnd) {
        return pend(2);
      } else {
        if (got == 0) {
          m_udwPicDone = 0;
          return deliver(*bytes);
        }
        if (int32_t s = area->Add(piece.get()); s < 0) return s;
        piece.release();
        m_udwPicDone = 0;
        return deliver(*bytes + got);
      }
    }

    if (m_udwPicDone < limit && !(*attribute & (kTsVideoAttrGOPEnd | kTsVideoAttrEndOfData)) && *isEnd == 0)
      continue;
    if (m_dwStuffBytes != -1) {
      m_udwPicDone = 0;
      return deliver(*bytes);
    }
  }
}

void CMPEG2VideoES::TakeCurrentFlags() {
  m_isPrevLastPic = LastPicFlag(m_PictureData) ? 1 : 0;
  m_isPrevEndOfData = EndOfDataFlag(m_PictureData) ? 1 : 0;
  m_isPrevLastPicGOP = LastPicGOPFlag(m_PictureData) ? 1 : 0;
  m_udwPrevPicType = PicType(m_PictureData);
}

int32_t CMPEG2VideoES::ReadPictureData(uint32_t* got, uint32_t* inputEnd) {
  *got = 0;
  if (!m_isFirstPES) TakeCurrentFlags();
  g_LogObject.PrintTrace("Now Reading Picture Data ====== \n");
  CPluralArea* raw = nullptr;
  uint32_t read = 0;
  int32_t status = CAVStream::Read(&raw, kVideoUnitRequest, &read, inputEnd);
  std::unique_ptr<CPluralArea> area(raw);
  if (status < 0) return status;
  if (read != kPictureDataSize || !area) {
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("Cannot Read Picture-data! (CMPEG2VideoES::ReadPictureData)\n");
    return 0;
  }
  uint8_t bytes[kPictureDataSize] = {};
  uint32_t count = 0;
  uint32_t copied = 0;
  if (int32_t s = area->Register(&count); s < 0) return s;
  for (uint32_t i = 0; i < count && copied < sizeof bytes; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = area->Index(i, &data, &size); s < 0) return s;
    const uint32_t take = std::min<uint32_t>(size, sizeof bytes - copied);
    if (take > 0) std::memcpy(bytes + copied, data, take);
    copied += take;
  }
  for (uint32_t w = 0; w < 8; ++w)
    m_PictureData[w] = uint32_t{bytes[4 * w]} | uint32_t{bytes[4 * w + 1]} << 8 |
                       uint32_t{bytes[4 * w + 2]} << 16 | uint32_t{bytes[4 * w + 3]} << 24;
  DumpPictureData();
  if (EndOfDataFlag(m_PictureData)) m_PictureData[1] &= ~(uint32_t{0x07} << 16);

  const uint32_t counter = Counter(m_PictureData);
  if (m_uwPrevCounter != 0xFFFF && counter != ((m_uwPrevCounter + 1u) & 0xFF))
    return LogError(kErrTsVideoContinuity, "Illegal Continuous-Counter! (CMPEG2VideoES::ReadPictureData)\n");
  m_uwPrevCounter = static_cast<uint16_t>(counter);
  const uint32_t rateCode = FramerateCode(m_PictureData);
  // A frame rate never set would leave no frame duration: as unusable as a bad code.
  if (rateCode < 1 || rateCode > 8 || m_udwFrameRate == 0)
    return LogError(kErrTsVideoFrameRate, "Illegal FrameRate(Picture-data)! (CMPEG2VideoES::ReadPictureData)\n");
  m_udwFrameTicks = static_cast<uint32_t>(uint64_t{900000000} / m_udwFrameRate);

  if (PicType(m_PictureData) == 1) m_udwReorderDistance = TSdistance(m_PictureData);
  m_dwStuffBytes = static_cast<int32_t>(m_PictureData[3]);
  m_udwVideoBytes = m_PictureData[4] - m_PictureData[3];
  m_udwPartLeft = m_isStuffingPhase ? m_PictureData[3] : m_udwVideoBytes;
  *got = kPictureDataSize;
  return 0;
}

int32_t CMPEG2VideoES::ReadVideoData(uint32_t size, CPluralArea** piece, uint32_t* got, uint32_t* frames,
                                     uint32_t* attribute, uint32_t* isEnd) {
  *piece = nullptr;
  *got = 0;
  if (m_isStuffingPhase)
    g_LogObject.PrintTrace("Now Reading Stuffing Data ====== Req. Size : %d \n", size);
  else
    g_LogObject.PrintTrace("Now Reading Video Data ====== Req. Size : %d \n", size);

  if (size > 0) {  // an empty part is complete without a read
    CPluralArea* raw = nullptr;
    uint32_t read = 0;
    const int32_t status = CAVStream::Read(&raw, size, &read, isEnd);
    std::unique_ptr<CPluralArea> area(raw);
    if (status < 0) return status;
    if (read < size) {
      if (!*isEnd) return 0;  // the file gives a part whole or, before its end, nothing
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Illegal Size(Video-data-End?)! (CMPEG2VideoES::ReadVideoData)\n");
      m_udwPicDone += read;
      m_udwPartLeft -= read;
      *attribute |= kTsVideoAttrGOPEnd | kTsVideoAttrEndOfData;
      const uint32_t type = PicType(m_PictureData);
      if (type == 1 || type == 2) CountReference(attribute);
      if (m_isStuffingPhase) *frames += 1;  // the picture that the stuffing finishes has all its data
      *got = read;
      *piece = read > 0 ? area.release() : nullptr;
      return 0;
    }
    *piece = area.release();
  }
  *got = size;
  m_udwPicDone += size;
  m_udwPartLeft -= size;

  if (!m_isStuffingPhase) {
    if (!m_isPrevLastPic) {
      m_dwStuffBytes = -1;
      m_isStuffingPhase = 1;
    } else if (m_Param.isDeleteSequenceEnd == 0) {
      g_LogObject.PrintTrace("SEC Read ======= \n");
      TakeCurrentFlags();
      *isEnd = 1;
      SetAttribute(attribute);
      *attribute |= kTsVideoAttrGOPEnd;
    }
    return 0;
  }
  *frames += 1;  // the stuffing part finishes its picture
  SetAttribute(attribute);
  if (m_isPrevLastPic) {
    if (m_Param.isDeleteSequenceEnd == 0) {
      if (*attribute & kTsVideoAttrGOPEnd) {
        *attribute &= ~kTsVideoAttrGOPEnd;  // the PES goes on into the sequence end code
        g_LogObject.PrintTrace("Cancel GOP_END \n");
      }
    } else {
      *isEnd = 1;  // the sequence end code is never read
      *attribute |= kTsVideoAttrGOPEnd;
    }
  }
  m_isStuffingPhase = 0;
  m_udwPartLeft = m_udwVideoBytes;
  return 0;
}

void CMPEG2VideoES::SetAttribute(uint32_t* attribute) {
  g_LogObject.PrintTrace("SetAttribute ! (CMPEG2VideoES::SetAttribute)\n");
  if (m_udwPrevPicType == 1 || m_udwPrevPicType == 2) CountReference(attribute);
  if (m_isPrevLastPicGOP) *attribute |= kTsVideoAttrGOPEnd;
  if (m_isPrevEndOfData) *attribute |= kTsVideoAttrEndOfData;
}

int32_t CMPEG2VideoES::MakePESHeaderForTS(uint8_t* header, uint32_t* headerSize, uint32_t* padding,
                                          uint32_t bytes, uint32_t attribute) {
  (void)bytes;  // the PES is unbounded: its length field stays 0
  *padding = 0;
  if (!m_hasDTS) {
    m_DTS = uint64_t{m_Param.udwDecodingBase} - m_udwFrameTicks;
    m_hasDTS = true;
  } else {
    m_DTS += m_udwFrameTicks;
  }
  m_PTS = m_DTS;
  if (m_udwPrevPicType == 1 || m_udwPrevPicType == 2) m_PTS += uint64_t{m_udwReorderDistance} * m_udwFrameTicks;
  m_isFirstPES = 0;

  header[0] = 0x00;
  header[1] = 0x00;
  header[2] = 0x01;
  header[3] = 0xE0;
  header[4] = 0x00;
  header[5] = 0x00;
  header[6] = 0x84;
  if (m_Param.isPESPriority) header[6] |= 0x40;
  if (m_Param.isOriginalOrCopy) header[6] |= 0x01;
  header[7] = 0xC0;
  header[8] = 0x0A;
  PutTimeStamp(header + 9, 0x3, m_PTS);
  PutTimeStamp(header + 14, 0x1, m_DTS);
  *headerSize = kTsVideoPESHeaderSize;
  g_LogObject.PrintTrace("PES Attribute %d ====== \n", attribute);
  const uint32_t pts = static_cast<uint32_t>(m_PTS);
  const uint32_t dts = static_cast<uint32_t>(m_DTS);
  g_LogObject.PrintTrace("Video PTS : %d,  Video DTS : %d \n", pts, dts);
  return 0;
}

void CMPEG2VideoES::DumpPictureData() const {
  const uint32_t* p = m_PictureData;
  g_LogObject.PrintTrace("*** Dump Picture-Data *** \n");
  g_LogObject.PrintTrace("Phd0Counter %d\n", Counter(p));
  g_LogObject.PrintTrace("Phd1SeqHeadflag %d\n", p[1] & 1);
  g_LogObject.PrintTrace("Phd1GOPflag %d\n", (p[1] >> 1) & 1);
  g_LogObject.PrintTrace("Phd1EPointflag %d\n", (p[1] >> 2) & 1);
  g_LogObject.PrintTrace("Phd1ChgBpsflag %d\n", (p[1] >> 3) & 1);
  g_LogObject.PrintTrace("Phd1LastPicflag %d\n", (p[1] >> 4) & 1);
  g_LogObject.PrintTrace("Phd1LastPicGOPflag %d\n", (p[1] >> 5) & 1);
  g_LogObject.PrintTrace("Phd1EndOfDataflag %d\n", (p[1] >> 6) & 1);
  g_LogObject.PrintTrace("Phd1zero %d\n", (p[1] >> 7) & 1);
  g_LogObject.PrintTrace("Phd1TopFieldflag %d\n", (p[1] >> 8) & 1);
  g_LogObject.PrintTrace("Phd1RepFieldflag %d\n", (p[1] >> 9) & 1);
  g_LogObject.PrintTrace("Phd1SceneChgflag %d\n", (p[1] >> 10) & 1);
  g_LogObject.PrintTrace("Phd1PicTypeflag %d\n", PicType(p));
  g_LogObject.PrintTrace("Phd1TSdistance %d\n", TSdistance(p));
  g_LogObject.PrintTrace("Phd2AveQstep %d\n", p[2] & 0xFFFF);
  g_LogObject.PrintTrace("Phd2FramerateCode %d\n", FramerateCode(p));
  g_LogObject.PrintTrace("Phd2DisplayField %d\n", (p[2] >> 20) & 0x03);
  g_LogObject.PrintTrace("Phd3StuffingLow %d\n", p[3] & 0xFFFF);
  g_LogObject.PrintTrace("Phd3StuffingHigh %d\n", p[3] >> 16);
  g_LogObject.PrintTrace("Phd4StuffLengthLow %d\n", p[4] & 0xFFFF);
  g_LogObject.PrintTrace("Phd4StuffLengthHigh %d\n", p[4] >> 16);
  g_LogObject.PrintTrace("Phd5Timecode %d:%d:%d:%d\n", p[5] & 0xFF, (p[5] >> 8) & 0xFF, (p[5] >> 16) & 0xFF,
                         p[5] >> 24);
  g_LogObject.PrintTrace("Phd6Bitrate %u\n", p[6]);
}

void CMPEG2VideoES::Dump() const {
  g_LogObject.PrintTrace("m_Param %d %d %d %d\n", m_Param.isDeleteSequenceEnd, m_Param.isPESPriority,
                         m_Param.isOriginalOrCopy, m_Param.udwDecodingBase);
  g_LogObject.PrintTrace("m_isReadMode %d\n", m_isReadMode);
  const uint32_t pts = static_cast<uint32_t>(m_PTS);
  const uint32_t dts = static_cast<uint32_t>(m_DTS);
  g_LogObject.PrintTrace("m_udwPTS %d\n", pts);
  g_LogObject.PrintTrace("m_udwDTS %d\n", dts);
  g_LogObject.PrintTrace("m_udwReorderDistance %d\n", m_udwReorderDistance);
  g_LogObject.PrintTrace("m_udwFrameTicks %d\n", m_udwFrameTicks);
  g_LogObject.PrintTrace("m_isFirstPES %d\n", m_isFirstPES);
  g_LogObject.PrintTrace("m_uwPending %d\n", m_uwPending);
}

// ---- preparation -----------------------------------------------------------------------------------------------

int32_t ScanSequenceHeader(const char* fileName, uint8_t bytes[4]) {
  std::unique_ptr<CNFileStream> scan(new (std::nothrow) CNFileStream);
  if (!scan) return LogError(kErrTsVideoScanStreamAlloc, "Create File Stream\n");
  const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
  if (int32_t s = scan->Open(fileName, noSplit, kFileStreamInput, 0); s != 0) return s;
  // States 0-2 count zero bytes, 3 has seen 00 00 01, 4 to 6 step over the picture size, 7 to 10 are the
  // frame-rate byte and the three bit-rate bytes.
  uint32_t state = 0;
  uint32_t end = 0;
  while (!end) {
    CPluralArea* raw = nullptr;
    uint32_t read = 0;
    if (int32_t s = scan->Read(&raw, 2048, &read, &end); s != 0) return s;
    std::unique_ptr<CPluralArea> piece(raw);
    if (!piece || read == 0) continue;
    uint8_t* data = nullptr;
    uint32_t size = 0;
    if (int32_t s = piece->Index(0, &data, &size); s != 0) return s;
    for (uint32_t i = 0; i < size; ++i) {
      const uint8_t b = data[i];
      if (state <= 2) {
        state = b == 0x00 ? std::min<uint32_t>(state + 1, 2) : (state == 2 && b == 0x01 ? 3 : 0);
      } else if (state == 3) {
        state = b == 0xB3 ? 4 : (b == 0x00 ? 1 : 0);
      } else if (state < 7) {
        ++state;
      } else {
        bytes[state - 7] = b;
        if (++state == 11) {
          (void)scan->Close();
          return 0;
        }
      }
    }
  }
  (void)scan->Close();
  return LogError(kErrTsVideoNoSequenceHeader, "Can not find Sequence Header\n");
}

int32_t PrepareMPEG2VideoInput(const char* fileName, STSParam* param, VideoInputInfo* info,
                               std::unique_ptr<CMPEG2VideoES>* source, std::unique_ptr<CNVideoFileStream>* stream) {
  std::unique_ptr<CNVideoFileStream> file(new (std::nothrow) CNVideoFileStream);
  if (!file) return kErrTsVideoStreamAlloc;
  const uint32_t noSplit[2] = {0x7FFFFFFF, 0xFFFFFFFF};
  if (int32_t s = file->Open(fileName, noSplit, kFileStreamInput, 0); s != 0) return s;
  std::unique_ptr<CMPEG2VideoES> video(new (std::nothrow) CMPEG2VideoES);
  if (!video) return kErrTsVideoInputAlloc;
  if (int32_t s = video->Open(file.get()); s != 0) return s;

  uint8_t header[4] = {};
  if (int32_t s = ScanSequenceHeader(fileName, header); s != 0) return s;
  const uint32_t rateCode = header[0] & 0x0F;
  const uint32_t rate = rateCode == 3 ? 250000 : rateCode == 4 ? 299700 : 0;
  if (rate == 0)
    return LogError(kErrTsVideoUnsupportedFrameRate, "Not supported frame rate (frame_rate_code %d)\n", rateCode);
  const uint32_t bitRate = SequenceBitRate(header[1], header[2], header[3]);
  (void)video->SetFrameRate(rate);
  // Both start times give the first DTS 17162, one frame before the base.
  const uint32_t start = rate == 299700 ? 20165 : 20762;
  param->dbFrameRate = rate;
  param->udwStartPTM = start;
  param->udwVideoBitRate = bitRate;
  info->udwFrameRate = rate;
  info->udwBitRate = bitRate;
  info->udwStartPTM = start;

  CMPEG2VideoES::Param p{};
  (void)video->GetParam(&p);
  p.isDeleteSequenceEnd = 0;
  g_LogObject.PrintTrace("MPEG2 Delete Sequence End [%d] \n", p.isDeleteSequenceEnd);
  p.udwDecodingBase = start;
  (void)video->SetParam(&p);
  *source = std::move(video);
  *stream = std::move(file);
  return 0;
}

}  // namespace qv::tsmux
