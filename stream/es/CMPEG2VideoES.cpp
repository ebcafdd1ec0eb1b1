#include "stream/es/CMPEG2VideoES.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "stream/areas/CMultiPluralArea.h"
#include "stream/areas/CPESArea.h"
#include "stream/fifo/CVideoFIFOStream.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;
using qv::stream::PSMuxPort;

namespace {

constexpr uint32_t kHeaderDue = 0xFFFFFFFF;
constexpr uint32_t kVOBRequest = 2025;  // 2034 less the 9 bytes every PES header has
constexpr uint32_t kPESHeaderMax = 29;  // 9 + PTS + DTS + P-STD extension + 7 stuffing bytes

constexpr SVideoVOBParam kDefaultVOBParam = {0, 0, 1, kPESDefaultInitialPTS};

// The 33-bit time-stamp field of a PES header for a 32-bit clock value (bit 32 is always 0).
void PutTimeStamp(uint8_t* out, uint8_t prefix, uint32_t value) {
  const uint64_t v = value;
  out[0] = static_cast<uint8_t>((prefix << 4) | (((v >> 30) & 0x07) << 1) | 0x01);
  out[1] = static_cast<uint8_t>(v >> 22);
  out[2] = static_cast<uint8_t>((((v >> 15) & 0x7F) << 1) | 0x01);
  out[3] = static_cast<uint8_t>(v >> 7);
  out[4] = static_cast<uint8_t>(((v & 0x7F) << 1) | 0x01);
}

// Periods times counts stay exact in 64 bits; the time stamps themselves are 32-bit clock values that wrap.
uint32_t Ticks(uint32_t period, uint32_t count) { return static_cast<uint32_t>(uint64_t{period} * count); }

int32_t AreaBytes(CPluralArea* area, uint32_t* bytes, uint32_t* pieces) {
  *bytes = 0;
  uint32_t count = 0;
  int32_t status = area->Register(&count);
  if (status < 0) return status;
  for (uint32_t i = 0; i < count; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    status = area->Index(i, &data, &size);
    if (status < 0) return status;
    *bytes += size;
  }
  if (pieces) *pieces = count;
  return 0;
}

}  // namespace

CMPEG2VideoES::CMPEG2VideoES() { ResetState(); }

CMPEG2VideoES::CMPEG2VideoES(bool forPS) : m_isForPS(forPS) { ResetState(); }

CMPEG2VideoES::~CMPEG2VideoES() { Close(); }

void CMPEG2VideoES::ResetState() {
  m_VOBParam = kDefaultVOBParam;
  m_isReadMode = 1;
  m_udwPTS = 0;
  m_udwDTS = 0;
  m_udwPictureCount = 0;
  m_udwTotalFrame = 0;
  m_dwDistance = 0;
  m_isStuffingSection = 0;
  m_udwPictureStartInPESPacket = 0;
  m_fisWritePTS_DTS = 0;
  m_PictureData.Phd[1] &= ~uint32_t{0x10};  // only LastPic is looked at before the first header arrives
  m_udwFramePeriod = 0;
  m_isFirstPES = 1;
  m_Prev = PrevFlags{};
  m_uwPrevCounter = 0xFFFF;
  m_udwReadSize = 0;
  m_udwRestPicSize = 0;
  m_udwVideoSize = 0;
  m_udwStuffingSize = kHeaderDue;
  m_uwResumeState = 0;
  m_udwSavedAttribute = 0;
  m_udwSavedFrameCount = 0;
  m_udwTrueVideoPicSize = 0;
  m_udwLastVideoPicSize = 0;
  m_PSParams = SPSParams{};
}

int32_t CMPEG2VideoES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  const int32_t status = CAVStream::Open(stream, destination);
  if (status < 0) return status;
  m_pStream = stream;
  m_isFirstPES = 1;
  m_isReadMode = destination == nullptr ? 1 : 0;
  m_pDst = destination;
  return 0;
}

void CMPEG2VideoES::Close() {
  delete m_pSavedArea;
  m_pSavedArea = nullptr;
  CAVStream::Close();
  m_pStream = nullptr;
  m_pDst = nullptr;
  ResetState();
}

int32_t CMPEG2VideoES::Read(CVideoVOB_PES* pes, uint32_t* isEnd) {
  *isEnd = 0;
  if (!m_isReadMode) return LogError(kErrVideoESNotReadMode, "Not Read Mode! (CMPEG2VideoES::Read)\n");
  return ReadPES(pes, isEnd, nullptr);
}

int32_t CMPEG2VideoES::ReadForPS(CVideoVOB_PES* pes, uint32_t* isEnd, PSMuxPort* mux) {
  g_LogObject.PrintTrace("Hide : CMPEG2VideoES::Read (for PS)\n");
  *isEnd = 0;
  if (!m_isReadMode) return LogError(kErrVideoESNotReadMode, "Not Read Mode! (CMPEG2VideoES::Read)\n");
  m_fisWritePTS_DTS = 0;
  return ReadPES(pes, isEnd, mux);
}

int32_t CMPEG2VideoES::CopyPSParams(PSMuxPort* mux) {
  const int32_t status = mux->GetPSParams(&m_PSParams);
  return status < 0 ? status : 0;
}

int32_t CMPEG2VideoES::WriteInfo(uint32_t* frames, uint32_t size[2]) {
  if (m_isReadMode) return LogError(kErrVideoESNotWriteMode, "Not Write Mode! (CMPEG2VideoES::WriteInfo)\n");
  *frames = m_udwTotalFrame;
  const int32_t status = GetStreamSize(size);
  return status < 0 ? status : 0;
}

int32_t CMPEG2VideoES::ReadPES(CVideoVOB_PES* pes, uint32_t* isEnd, PSMuxPort* mux) {
  const uint32_t request =
      mux ? uint32_t{m_PSParams.uwPackSize} - m_PSParams.uwProgramStreamMapSize - m_PSParams.uwSystemHeaderSize - 23
          : kVOBRequest;
  Payload payload;
  int32_t status = MakePES_FIFO(request, &payload, isEnd, mux);
  if (status < 0) return status;
  std::unique_ptr<CMultiPluralArea> area(payload.area);
  if (payload.dataSize == 0 || !area) return 0;

  std::unique_ptr<uint8_t[]> header(new (std::nothrow) uint8_t[kPESHeaderMax]);
  if (!header) return LogError(kErrVideoESHeaderAlloc, "Cannnot Allocate PES-Header! (CMPEG2VideoES::Read)\n");
  uint32_t headerSize = 0;
  uint32_t padding = 0;
  status = MakePESHeaderwithInfo(payload.dataSize, payload.attribute, header.get(), &headerSize, &padding, mux);
  if (status < 0) return status;
  std::unique_ptr<CPESArea> pesArea(new (std::nothrow) CPESArea);
  if (!pesArea)
    return LogError(kErrVideoESPESAreaAlloc, mux ? "Cannot Allocate PES-Area! (CMPEG2VideoES::Read)\n"
                                                 : "Cannot Allocate PEA-Area! (CMPEG2VideoES::Read)\n");
  status = pesArea->Open(header.get(), headerSize, area.get(), padding);
  if (status < 0) return status;
  area.release();  // the PES area owns the payload now
  pes->Set(pesArea.release(), payload.frameCount, payload.attribute);
  return 0;
}

void CMPEG2VideoES::ReferenceEnd(uint32_t* attribute) {
  if (!(*attribute & kVideoAttrRefEnd)) {
    *attribute |= kVideoAttrRefEnd;
  } else if (!(*attribute & kVideoAttrRefEnd2)) {
    *attribute |= kVideoAttrRefEnd2;
    g_LogObject.PrintTrace("GOP_IP_ENDx2 ! (CMPEG2VideoES::ReadVideoData)\n");
  } else {
    *attribute |= kVideoAttrRefEnd3;
    g_LogObject.PrintTrace("GOP_IP_ENDx3 ! (CMPEG2VideoES::ReadVideoData)\n");
  }
}

int32_t CMPEG2VideoES::MakePES_FIFO(uint32_t request, Payload* out, uint32_t* isEnd, PSMuxPort* mux) {
  const bool forPS = mux != nullptr;
  *out = Payload{};
  uint32_t R = request;
  if (m_isFirstPES) R -= 13;  // PTS, DTS and the P-STD extension of the first packet
  const uint32_t P = uint32_t{m_PSParams.uwPackSize} - 23;
  const uint32_t M = uint32_t{m_PSParams.uwProgramStreamMapSize} + m_PSParams.uwSystemHeaderSize;

  std::unique_ptr<CMultiPluralArea> area;
  uint32_t dataSize = 0;
  int32_t status = 0;
  if ((m_uwResumeState == 1 || m_uwResumeState == 2) && m_pSavedArea) {
    area.reset(m_pSavedArea);
    m_pSavedArea = nullptr;
    status = AreaBytes(area.get(), &dataSize, nullptr);
    if (status < 0) return status;
  } else {
    delete m_pSavedArea;
    m_pSavedArea = nullptr;
    area.reset(new (std::nothrow) CMultiPluralArea);
    if (!area || area->Open() < 0)
      return LogError(kErrVideoESMultiAreaAlloc,
                      "Cannot Allocate CMultiPluralArea! (CMPEG2VideoES::MakePES_FIFO)\n");
  }
  if (forPS) g_LogObject.PrintTrace("Hide : MakePES_FIFO start do (Data Read) loop \n");

  uint32_t attribute = 0;
  uint32_t frameCount = 0;
  uint32_t inputEnd = 0;

  // Keeps the packet in progress for the next call.
  auto wait = [&](uint16_t state) {
    m_uwResumeState = state;
    m_udwSavedAttribute = attribute;
    m_udwSavedFrameCount = frameCount;
    m_pSavedArea = area.release();
    return 0;
  };
  auto deliver = [&](uint32_t size) -> int32_t {
    if (forPS) {
      g_LogObject.PrintTrace("WHide : m_udwReadSize %d\n", m_udwReadSize);
      const int32_t used = mux->AddUsedVideoBufferSize(m_udwReadSize);
      if (used < 0) return used;
    }
    m_udwReadSize = 0;
    out->area = area.release();
    out->dataSize = size;
    out->frameCount = frameCount;
    out->attribute = attribute;
    return 0;
  };

  do {
    uint32_t newFlags = 0;
    bool skipHeader = false;
    switch (m_uwResumeState) {
      case 0:
        m_udwSavedAttribute = 0;
        m_udwSavedFrameCount = 0;
        break;
      case 1:
        attribute = m_udwSavedAttribute;
        frameCount = m_udwSavedFrameCount;
        break;
      case 2:
        attribute = m_udwSavedAttribute;
        frameCount = m_udwSavedFrameCount;
        newFlags = attribute;
        skipHeader = true;
        break;
      default:
        return LogError(kErrVideoESResultUnknown, "Result Unknown! (CMPEG2VideoES::MakePES_FIFO)\n");
    }
    m_uwResumeState = 0;

    if (!skipHeader && m_udwStuffingSize == kHeaderDue) {
      uint32_t got = 0;
      status = ReadPictureData(&got, &inputEnd, mux);
      if (status < 0) return status;
      if (got < sizeof(SPictureData)) {
        *isEnd = inputEnd;
        if (forPS) {
          g_LogObject.PrintTrace("This ReadPictureData() ::Failed! \n");
          g_LogObject.PrintTrace("Hold Last Attribute: %d, Last NumOfPicEnd %d \n", attribute, frameCount);
        }
        if (!inputEnd) return wait(1);
        uint32_t pieces = 0;
        status = AreaBytes(area.get(), &dataSize, &pieces);
        if (status < 0) return status;
        if (pieces == 0) {
          m_udwSavedAttribute = 0;
          m_udwSavedFrameCount = 0;
          return 0;
        }
        // The input ended where the next header was due: the picture just read is complete, its stuffing being
        // empty. The packet goes out rather than being dropped, so the last picture reaches the output.
        attribute |= kVideoAttrGOPEnd | kVideoAttrEndOfData;
        if (IsReference()) {
          if (attribute & kVideoAttrRefEnd) g_LogObject.PrintTrace("Read Picture-Data End \n");
          ReferenceEnd(&attribute);
        }
        frameCount += 1;
        return deliver(dataSize);
      }
    }

    if (newFlags & kVideoAttrGOPEnd) {
      attribute |= newFlags;
    } else {
      if (!m_isStuffingSection && m_udwRestPicSize == m_udwVideoSize && m_PictureData.GOP())
        newFlags |= kVideoAttrGOPStart;
      // The packet's GOP start may come from an earlier call whose packet waited for a header.
      const bool gopStart = (attribute | newFlags) & kVideoAttrGOPStart;
      uint32_t chunk = 0;
      if (!forPS) {
        if (gopStart && R >= kVOBRequest) R -= 10;
        chunk = R > m_udwReadSize ? std::min(m_udwRestPicSize, R - m_udwReadSize) : 0;
      } else {
        if (gopStart && R >= P) {
          R -= 10;
          g_LogObject.PrintTrace("HHide : ResuestSize -= 10 : %d\n", R);
        } else if (m_udwPictureStartInPESPacket != 0 && R >= P - M && m_udwTotalFrame != 1) {
          R -= 10;
          g_LogObject.PrintTrace("HHide : RequesetSize -= 10\n");
        }
        g_LogObject.PrintTrace("HHide : m_udwRestPicSize : %d, RequestSize : %d, m_udwReadSize : %d\n",
                               m_udwRestPicSize, R, m_udwReadSize);
        const uint32_t room = R > m_udwReadSize ? R - m_udwReadSize : 0;
        if (m_udwRestPicSize > room) {
          chunk = room;
        } else if (uint64_t{m_udwReadSize} + m_udwRestPicSize > uint64_t{P} - M - 10) {
          R -= 10;
          g_LogObject.PrintTrace("HHide : RequestSize is modified !! : %d\n", R);
          chunk = R > m_udwReadSize ? std::min(m_udwRestPicSize, R - m_udwReadSize) : 0;
        } else {
          chunk = m_udwRestPicSize;
        }
      }
      attribute |= newFlags;

      const bool dataSection = !m_isStuffingSection;
      CPluralArea* rawPiece = nullptr;
      uint32_t got = 0;
      status = ReadVideoData(chunk, &rawPiece, &got, &frameCount, &attribute, isEnd, &inputEnd, forPS);
      std::unique_ptr<CPluralArea> piece(rawPiece);
      if (status < 0) return status;
      *isEnd |= inputEnd;
      if (forPS && dataSection && got > 0 && m_fisWritePTS_DTS == 0 && m_udwPictureStartInPESPacket != 0)
        m_fisWritePTS_DTS = 1;
      if (got < chunk) {
        if (!inputEnd) return wait(2);
        uint32_t pieces = 0;
        if (got == 0) {
          status = AreaBytes(area.get(), &dataSize, &pieces);
          if (status < 0) return status;
          if (pieces == 0) return 0;
          return deliver(dataSize);
        }
        status = area->Add(piece.get());
        if (status < 0) return status;
        piece.release();
        return deliver(dataSize + got);
      }
      if (piece) {
        status = area->Add(piece.get());
        if (status < 0) return status;
        piece.release();
      }
      dataSize += chunk;
    }
  } while ((m_udwReadSize < R && !(attribute & (kVideoAttrGOPEnd | kVideoAttrEndOfData)) && *isEnd == 0) ||
           m_udwStuffingSize == kHeaderDue);

  return deliver(dataSize);
}

void CMPEG2VideoES::CopyCurrentFlags() {
  m_Prev.lastPic = m_PictureData.LastPic();
  m_Prev.endOfData = m_PictureData.EndOfData();
  m_Prev.lastPicGOP = m_PictureData.LastPicGOP();
  m_Prev.picType = m_PictureData.PicType();
}

int32_t CMPEG2VideoES::ReadPictureData(uint32_t* got, uint32_t* inputEnd, PSMuxPort* mux) {
  *got = 0;
  if (mux) g_LogObject.PrintTrace("Hide : ReadPictureData (for PS)\n");
  if (!m_isFirstPES) CopyCurrentFlags();
  g_LogObject.PrintTrace("Now Reading Picture Data ====== \n");
  CPluralArea* raw = nullptr;
  uint32_t read = 0;
  int32_t status = CAVStream::Read(&raw, kVideoReadPictureHeader, &read, inputEnd);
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
    std::memcpy(bytes + copied, data, take);
    copied += take;
  }
  std::memcpy(m_PictureData.Phd, bytes, sizeof bytes);  // little-endian words, as the board writes them
  DumpPictureData();

  if (m_PictureData.EndOfData()) m_PictureData.Phd[1] &= ~(uint32_t{0x07} << 16);
  m_udwPictureCount += 1;
  m_udwTotalFrame += 1;
  if (!mux) {
    if (m_PictureData.PicType() == 1) m_dwDistance = m_PictureData.TSdistance();
  } else if (m_udwTotalFrame == 1 && m_udwPictureStartInPESPacket == 0) {
    m_udwPictureStartInPESPacket = m_udwPictureCount;
    m_udwPictureCount = 0;
    m_dwDistance = m_PictureData.TSdistance();
  }
  m_udwStuffingSize = m_PictureData.Stuffing();
  m_udwVideoSize = m_PictureData.StuffLength() - m_PictureData.Stuffing();
  m_udwRestPicSize = m_isStuffingSection ? m_udwStuffingSize : m_udwVideoSize;

  if (mux) {
    g_LogObject.PrintTrace("Stuff High %d\n", m_PictureData.Phd[3] >> 16);
    g_LogObject.PrintTrace("Stuff Low %d\n", m_PictureData.Phd[3] & 0xFFFF);
    g_LogObject.PrintTrace("All-Size High %d\n", m_PictureData.Phd[4] >> 16);
    g_LogObject.PrintTrace("All-Size Low %d\n", m_PictureData.Phd[4] & 0xFFFF);
    g_LogObject.PrintTrace("m_udwRestPicSize %d\n", m_udwRestPicSize);
    m_udwTrueVideoPicSize = m_udwLastVideoPicSize + m_PictureData.Stuffing();
    m_udwLastVideoPicSize = m_udwVideoSize;
    g_LogObject.PrintTrace("UHide : m_udwTrueVideoPicSize =%d\n", m_udwTrueVideoPicSize);
    g_LogObject.PrintTrace("UHide : m_udwLastVideoPicSize =%d\n", m_udwLastVideoPicSize);
    status = mux->PushVideoPictureSize(m_udwTrueVideoPicSize);
    if (status < 0) return status;
    status = mux->SetTotalVideoFrame(m_udwTotalFrame);
    if (status < 0) return status;
    g_LogObject.PrintTrace("UHide : m_udwPictureCount ++ (=%d)\n", m_udwPictureCount);
    g_LogObject.PrintTrace("UHide : m_udwTotalFrame ++ (=%d)\n", m_udwTotalFrame);
  }

  const uint32_t counter = m_PictureData.Counter();
  if (m_uwPrevCounter != 0xFFFF && counter != ((m_uwPrevCounter + 1u) & 0xFF)) {
    g_LogObject.PrintTrace("m_PictureData.Phd0Counter %d\n", counter);
    return LogError(kErrVideoESContinuity, "Illegal Continuous-Counter! (CMPEG2VideoES::ReadPictureData)\n");
  }
  g_LogObject.PrintTrace("m_PictureData.Phd0Counter %d\n", counter);
  m_uwPrevCounter = static_cast<uint16_t>(counter);

  const uint32_t rateCode = m_PictureData.FramerateCode();
  // A frame rate never set would divide by zero: it is as unusable as a bad code.
  if (rateCode < 1 || rateCode > 8 || m_udwFrameRate == 0) {
    g_LogObject.PrintTrace("m_PictureData.Phd2FramerateCode %d\n", rateCode);
    return LogError(kErrVideoESFrameRate, "Illegal FrameRate(Picture-data)! (CMPEG2VideoES::ReadPictureData)\n");
  }
  m_udwFramePeriod = static_cast<uint32_t>(uint64_t{900000000} / m_udwFrameRate);
  g_LogObject.PrintTrace("dwFR %d\n", m_udwFramePeriod);
  *got = sizeof(SPictureData);
  return 0;
}

int32_t CMPEG2VideoES::ReadVideoData(uint32_t chunk, CPluralArea** piece, uint32_t* got, uint32_t* frameCount,
                                     uint32_t* attribute, uint32_t* isEnd, uint32_t* inputEnd, bool forPS) {
  *piece = nullptr;
  *got = 0;
  if (forPS) g_LogObject.PrintTrace("Hide : CMPEG2VideoES::ReadVideoData\n");
  if (m_isStuffingSection)
    g_LogObject.PrintTrace("Now Reading Stuffing Data ====== Req. Size : %d \n", chunk);
  else
    g_LogObject.PrintTrace("Now Reading Video Data ====== Req. Size : %d \n", chunk);

  uint32_t read = 0;
  if (chunk > 0) {  // an empty section is complete without a read
    CPluralArea* raw = nullptr;
    const int32_t status = CAVStream::Read(&raw, chunk, &read, inputEnd);
    std::unique_ptr<CPluralArea> area(raw);
    if (status < 0) return status;
    if (read < chunk) {
      if (read == 0) area.reset();
      if (!*inputEnd) return 0;  // the input delivers a chunk whole or not at all before its end
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Illegal Size(Video-data-End?)! (CMPEG2VideoES::ReadVideoData)\n");
      m_udwReadSize += chunk;
      m_udwRestPicSize -= chunk;
      *attribute |= kVideoAttrGOPEnd | kVideoAttrEndOfData;
      if (IsReference()) ReferenceEnd(attribute);
      // Cut inside the trailing stuffing: the picture it finishes has all its data and is counted.
      if (m_isStuffingSection) *frameCount += 1;
      *got = read;
      *piece = area.release();
      return 0;
    }
    *piece = area.release();
  }
  *got = chunk;
  m_udwReadSize += chunk;
  m_udwRestPicSize -= chunk;
  if (forPS) g_LogObject.PrintTrace("m_udwRestPicSize %d\n", m_udwRestPicSize);
  if (m_udwRestPicSize > 0) return 0;

  if (m_isStuffingSection) {
    *frameCount += 1;  // the stuffing finishes the previous picture
    if (forPS) {
      if (m_udwPictureStartInPESPacket == 0) {
        m_udwPictureStartInPESPacket = m_udwPictureCount;
        m_dwDistance = m_PictureData.TSdistance();
        m_udwPictureCount = 0;
        g_LogObject.PrintTrace("UHide : m_udwPictureStartInPESPacket = %d\n", m_udwPictureStartInPESPacket);
        g_LogObject.PrintTrace("UHide : m_udwPictureCount RESET\n");
      }
      g_LogObject.PrintTrace("UHide : m_udwPictureCount = %d\n", m_udwPictureCount);
    }
    SetAttribute(attribute, forPS);
    if (m_Prev.lastPic) {
      g_LogObject.PrintTrace("Last Stuffing Read Start ======= \n");
      if (m_VOBParam.isDeleteSequenceEnd) {
        *isEnd = 1;  // the sequence end code is never read
        *attribute |= kVideoAttrGOPEnd;
      } else if (*attribute & kVideoAttrGOPEnd) {
        *attribute &= ~kVideoAttrGOPEnd;  // the packet goes on into the sequence end code
        g_LogObject.PrintTrace("Cancel GOP_END \n");
      }
    }
    m_isStuffingSection = 0;
    m_udwRestPicSize = m_udwVideoSize;
    return 0;
  }

  if (!m_Prev.lastPic) {
    m_udwStuffingSize = kHeaderDue;
    m_isStuffingSection = 1;
  } else if (!m_VOBParam.isDeleteSequenceEnd) {
    g_LogObject.PrintTrace("SEC Read ======= \n");
    CopyCurrentFlags();
    *isEnd = 1;
    SetAttribute(attribute, forPS);
    *attribute |= kVideoAttrGOPEnd;
  }
  return 0;
}

void CMPEG2VideoES::SetAttribute(uint32_t* attribute, bool forPS) {
  if (forPS)
    g_LogObject.PrintTrace("SetAttribute(PS) ! (CMPEG2VideoES::SetAttribute(PS))\n");
  else
    g_LogObject.PrintTrace("SetAttribute ! (CMPEG2VideoES::SetAttribute)\n");
  if (m_Prev.picType == 1 || m_Prev.picType == 2) ReferenceEnd(attribute);
  if (m_Prev.lastPicGOP) {
    *attribute |= kVideoAttrGOPEnd;
    // The header of the next GOP's first picture has been counted already.
    if (!forPS) m_udwPictureCount -= 1;
  }
  if (m_Prev.endOfData) *attribute |= kVideoAttrEndOfData;
}

int32_t CMPEG2VideoES::MakePESHeaderwithInfo(uint32_t dataSize, uint32_t attribute, uint8_t* header,
                                             uint32_t* headerSize, uint32_t* padding, bool forPS) {
  *padding = 0;
  *headerSize = 0;
  bool timeStamps = false;
  bool extension = false;
  uint32_t room = kVOBRequest;
  uint32_t total = kVOBPESSize;  // header, payload and padding
  uint32_t M = 0;

  if (forPS) g_LogObject.PrintTrace("Hide : CMPEG2VideoES::MakePESHeaderwithInfo (for PS)\n");
  g_LogObject.PrintTrace("PES Attribute %d ====== \n", attribute);

  auto firstPacket = [&] {
    m_udwDTS = m_VOBParam.udwInitialPTS - m_udwFramePeriod;
    m_udwPTS = m_udwDTS + Ticks(m_dwDistance, m_udwFramePeriod);
    extension = true;
    m_isFirstPES = 0;
  };

  if (!forPS) {
    if (attribute & kVideoAttrGOPStart) {
      timeStamps = true;
      room = 2015;
      m_udwDTS += Ticks(m_udwFramePeriod, m_udwPictureCount);
      m_udwPictureCount = 1;
      m_udwPTS = m_udwDTS + Ticks(m_dwDistance, m_udwFramePeriod);
      if (m_isFirstPES) {
        room = 2012;
        firstPacket();
      }
      g_LogObject.PrintTrace("Video PTS : %d,  Video DTS : %d \n", m_udwPTS, m_udwDTS);
    }
  } else {
    M = uint32_t{m_PSParams.uwProgramStreamMapSize} + m_PSParams.uwSystemHeaderSize;
    total = uint32_t{m_PSParams.uwPackSize} - 14 - M;
    g_LogObject.PrintTrace("m_fisWritePTS_DTS = %d\n", m_fisWritePTS_DTS);
    if (m_fisWritePTS_DTS == 1) {
      timeStamps = true;
      g_LogObject.PrintTrace("UHide : m_udwPictureStartInPESPacket = %d\n", m_udwPictureStartInPESPacket);
      m_udwDTS += Ticks(m_udwPictureStartInPESPacket, m_udwFramePeriod);
      m_udwPTS = m_udwDTS + Ticks(m_dwDistance, m_udwFramePeriod);
      if (m_isFirstPES) firstPacket();
      g_LogObject.PrintTrace("UHide : m_dwDistance = %d\n", m_dwDistance);
      g_LogObject.PrintTrace("UHide : PTS = %d\n", m_udwPTS);
      g_LogObject.PrintTrace("UHide : DTS = %d\n", m_udwDTS);
      g_LogObject.PrintTrace("Video PTS : %d,  Video DTS : %d \n", m_udwPTS, m_udwDTS);
      m_udwPictureStartInPESPacket = 0;
      g_LogObject.PrintTrace("UHide : m_udwPictureStartInPESPacket = 0\n");
    }
    const int64_t psRoom = int64_t{m_PSParams.uwPackSize} - 23 - (timeStamps ? 10 : 0) - (extension ? 3 : 0) - M;
    room = psRoom > 0 ? static_cast<uint32_t>(psRoom) : 0;
  }

  if (room < dataSize) {
    g_LogObject.PrintError("# Error: %d : ", kErrVideoESSize);
    g_LogObject.PrintError("Size Error! (CMPEG2VideoES::MakePESHeaderwithInfo)\n");
    if (forPS) g_LogObject.PrintError("udwSizeOfPESData : %d,  DataSize : %d \n", room, dataSize);
    return kErrVideoESSize;
  }
  const uint32_t slack = room - dataSize;
  if (slack > 7) *padding = slack;  // else the slack stays in the header as stuffing
  const uint32_t length = total - dataSize - *padding;
  *headerSize = length;

  header[0] = 0x00;
  header[1] = 0x00;
  header[2] = 0x01;
  header[3] = forPS ? static_cast<uint8_t>(m_PSParams.udwVideoID) : 0xE0;
  const uint32_t packetLength = dataSize + length - 6;
  header[4] = static_cast<uint8_t>(packetLength >> 8);
  header[5] = static_cast<uint8_t>(packetLength);
  header[6] = 0x80;
  if (m_VOBParam.fudwOriginalOrCopy) header[6] |= 0x01;
  if (forPS && m_PSParams.isCopyright) header[6] |= 0x02;
  header[7] = timeStamps ? (extension ? 0xC1 : 0xC0) : 0x00;
  header[8] = static_cast<uint8_t>(length - 9);
  uint32_t pos = 9;
  if (timeStamps) {
    PutTimeStamp(header + 9, 0x3, m_udwPTS);
    PutTimeStamp(header + 14, 0x1, m_udwDTS);
    pos = 19;
  }
  if (extension) {
    header[19] = 0x1E;  // P-STD buffer present
    header[20] = 0x60;  // scale 1: units of 1024 bytes
    header[21] = 0xE8;  // 232 units
    pos = 22;
  }
  std::memset(header + pos, 0xFF, length - pos);
  return 0;
}

void CMPEG2VideoES::DumpPictureData() const {
  const SPictureData& p = m_PictureData;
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

void CMPEG2VideoES::Dump() const {
  g_LogObject.PrintTrace("isDeleteSequenceEnd %d\n", m_VOBParam.isDeleteSequenceEnd);
  g_LogObject.PrintTrace("fudwOriginalOrCopy %d\n", m_VOBParam.fudwOriginalOrCopy);
  g_LogObject.PrintTrace("udwInitialPTS %d\n", m_VOBParam.udwInitialPTS);
  g_LogObject.PrintTrace("m_isReadMode %d\n", m_isReadMode);
  g_LogObject.PrintTrace("m_udwPTS %d\n", m_udwPTS);
  g_LogObject.PrintTrace("m_udwDTS %d\n", m_udwDTS);
  g_LogObject.PrintTrace("m_udwPictureCount %d\n", m_udwPictureCount);
  g_LogObject.PrintTrace("m_udwTotalFrame %d\n", m_udwTotalFrame);
  g_LogObject.PrintTrace("m_dwDistance %d\n", m_dwDistance);
  g_LogObject.PrintTrace("m_udwFramePeriod %d\n", m_udwFramePeriod);
  g_LogObject.PrintTrace("m_isFirstPES %d\n", m_isFirstPES);
  g_LogObject.PrintTrace("m_uwResumeState %d\n", m_uwResumeState);
}
