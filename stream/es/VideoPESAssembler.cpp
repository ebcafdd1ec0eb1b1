#include "stream/es/VideoPESAssembler.h"

#include <memory>
#include <new>

#include "stream/CAVStream.h"
#include "stream/areas/CMultiPluralArea.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/VideoPESForm.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

namespace qv::stream {

namespace {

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

VideoPESAssembler::VideoPESAssembler(const Setup& setup) : m_setup(setup), m_header(setup.traceDetails) {}

VideoPESAssembler::~VideoPESAssembler() { delete m_pSavedArea; }

void VideoPESAssembler::Reset() {
  delete m_pSavedArea;
  m_pSavedArea = nullptr;
  m_header.Reset();
  m_resume = VideoResumePoint::kNewPacket;
  m_savedAttribute = 0;
  m_savedFrameCount = 0;
  m_isFirstPES = 1;
  m_isStuffingSection = 0;
  m_readSize = 0;
  m_restSize = 0;
  m_videoSize = 0;
  m_stuffingSize = kHeaderDue;
}

void VideoPESAssembler::ReferenceEnd(uint32_t* attribute) {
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

int32_t VideoPESAssembler::Gather(CAVStream& input, VideoPESForm& form, uint32_t request, VideoPayload* out,
                                  uint32_t* isEnd) {
  *out = VideoPayload{};
  const bool traced = form.TracesSteps();
  uint32_t R = request;

  std::unique_ptr<CMultiPluralArea> area;
  uint32_t dataSize = 0;
  int32_t status = 0;
  if (m_resume != VideoResumePoint::kNewPacket && m_pSavedArea) {
    area.reset(m_pSavedArea);
    m_pSavedArea = nullptr;
    status = AreaBytes(area.get(), &dataSize, nullptr);
    if (status < 0) return status;
  } else {
    delete m_pSavedArea;
    m_pSavedArea = nullptr;
    area.reset(new (std::nothrow) CMultiPluralArea);
    if (!area || area->Open() < 0)
      return LogError(m_setup.errMultiAreaAlloc, "Cannot Allocate CMultiPluralArea! (CMPEG2VideoES::MakePES_FIFO)\n");
  }
  if (traced) g_LogObject.PrintTrace("Hide : MakePES_FIFO start do (Data Read) loop \n");

  uint32_t attribute = 0;
  uint32_t frameCount = 0;
  uint32_t inputEnd = 0;

  // Keeps the packet in progress for the next call.
  auto wait = [&](VideoResumePoint point) {
    m_resume = point;
    m_savedAttribute = attribute;
    m_savedFrameCount = frameCount;
    m_pSavedArea = area.release();
    return 0;
  };
  auto deliver = [&](uint32_t size) -> int32_t {
    const int32_t formStatus = form.OnDeliver(m_readSize);
    if (formStatus < 0) return formStatus;
    m_readSize = 0;
    out->area = area.release();
    out->dataSize = size;
    out->frameCount = frameCount;
    out->attribute = attribute;
    return 0;
  };

  do {
    uint32_t newFlags = 0;
    bool skipHeader = false;
    switch (m_resume) {
      case VideoResumePoint::kNewPacket:
        m_savedAttribute = 0;
        m_savedFrameCount = 0;
        break;
      case VideoResumePoint::kPictureHeader:
        attribute = m_savedAttribute;
        frameCount = m_savedFrameCount;
        break;
      case VideoResumePoint::kPictureData:
        attribute = m_savedAttribute;
        frameCount = m_savedFrameCount;
        newFlags = attribute;
        skipHeader = true;
        break;
      default:
        return LogError(m_setup.errResultUnknown, "Result Unknown! (CMPEG2VideoES::MakePES_FIFO)\n");
    }
    m_resume = VideoResumePoint::kNewPacket;

    if (!skipHeader && m_stuffingSize == kHeaderDue) {
      uint32_t got = 0;
      status = ReadPictureHeader(input, form, &R, &got, &inputEnd);
      if (status < 0) return status;
      if (got < sizeof(SPictureData)) {
        *isEnd = inputEnd;
        if (traced) {
          g_LogObject.PrintTrace("This ReadPictureData() ::Failed! \n");
          g_LogObject.PrintTrace("Hold Last Attribute: %d, Last NumOfPicEnd %d \n", attribute, frameCount);
        }
        if (!inputEnd) return wait(VideoResumePoint::kPictureHeader);
        uint32_t pieces = 0;
        status = AreaBytes(area.get(), &dataSize, &pieces);
        if (status < 0) return status;
        if (pieces == 0) {
          m_savedAttribute = 0;
          m_savedFrameCount = 0;
          return 0;
        }
        // The input ended where the next header was due: the picture just read is complete, its stuffing being
        // empty. The packet goes out rather than being dropped, so the last picture reaches the output.
        attribute |= kVideoAttrGOPEnd | kVideoAttrEndOfData;
        if (m_header.IsReference()) {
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
      if (!m_isStuffingSection && m_restSize == m_videoSize && m_header.Current().GOP())
        newFlags |= kVideoAttrGOPStart;
      // The packet's GOP start may come from an earlier call whose packet waited for a header.
      const bool gopStart = (attribute | newFlags) & kVideoAttrGOPStart;
      const uint32_t chunk = form.NextChunk(&R, gopStart);
      attribute |= newFlags;

      const bool videoSection = !m_isStuffingSection;
      CPluralArea* rawPiece = nullptr;
      uint32_t got = 0;
      status = ReadSection(input, form, chunk, &rawPiece, &got, &frameCount, &attribute, isEnd, &inputEnd);
      std::unique_ptr<CPluralArea> piece(rawPiece);
      if (status < 0) return status;
      *isEnd |= inputEnd;
      form.OnChunkRead(videoSection, got);
      if (got < chunk) {
        if (!inputEnd) return wait(VideoResumePoint::kPictureData);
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
  } while ((m_readSize < R && !(attribute & (kVideoAttrGOPEnd | kVideoAttrEndOfData)) && *isEnd == 0) ||
           m_stuffingSize == kHeaderDue);

  return deliver(dataSize);
}

int32_t VideoPESAssembler::ReadPictureHeader(CAVStream& input, VideoPESForm& form, uint32_t* request,
                                             uint32_t* got, uint32_t* inputEnd) {
  if (form.TracesSteps()) g_LogObject.PrintTrace("Hide : ReadPictureData (for PS)\n");
  if (!m_isFirstPES) m_header.TakeCurrentFlags();
  int32_t status = m_header.Read(input, got, inputEnd);
  if (status < 0 || *got == 0) return status;

  const SPictureData& picture = m_header.Current();
  m_stuffingSize = picture.Stuffing();
  m_videoSize = picture.StuffLength() - picture.Stuffing();
  m_restSize = m_isStuffingSection ? m_stuffingSize : m_videoSize;
  status = form.OnPictureHeader(request);
  if (status < 0) return status;
  return m_header.Check(form.FrameRate());
}

int32_t VideoPESAssembler::ReadSection(CAVStream& input, VideoPESForm& form, uint32_t chunk, CPluralArea** piece,
                                       uint32_t* got, uint32_t* frameCount, uint32_t* attribute, uint32_t* isEnd,
                                       uint32_t* inputEnd) {
  *piece = nullptr;
  *got = 0;
  const bool traced = form.TracesSteps();
  if (traced) g_LogObject.PrintTrace("Hide : CMPEG2VideoES::ReadVideoData\n");
  if (m_isStuffingSection)
    g_LogObject.PrintTrace("Now Reading Stuffing Data ====== Req. Size : %d \n", chunk);
  else
    g_LogObject.PrintTrace("Now Reading Video Data ====== Req. Size : %d \n", chunk);

  uint32_t read = 0;
  if (chunk > 0) {  // an empty section is complete without a read
    CPluralArea* raw = nullptr;
    const int32_t status = input.Read(&raw, chunk, &read, inputEnd);
    std::unique_ptr<CPluralArea> area(raw);
    if (status < 0) return status;
    if (read < chunk) {
      if (read == 0) area.reset();
      if (!*inputEnd) return 0;  // the input delivers a chunk whole or not at all before its end
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Illegal Size(Video-data-End?)! (CMPEG2VideoES::ReadVideoData)\n");
      const uint32_t counted = m_setup.shortReadCountsRequest ? chunk : read;
      m_readSize += counted;
      m_restSize -= counted;
      *attribute |= kVideoAttrGOPEnd | kVideoAttrEndOfData;
      if (m_header.IsReference()) ReferenceEnd(attribute);
      // Cut inside the trailing stuffing: the picture it finishes has all its data and is counted.
      if (m_isStuffingSection) *frameCount += 1;
      *got = read;
      *piece = area.release();
      return 0;
    }
    *piece = area.release();
  }
  *got = chunk;
  m_readSize += chunk;
  m_restSize -= chunk;
  if (traced) g_LogObject.PrintTrace("m_udwRestPicSize %d\n", m_restSize);
  if (m_restSize > 0) return 0;

  const PictureHeaderReader::Flags& previous = m_header.Previous();
  if (m_isStuffingSection) {
    *frameCount += 1;  // the stuffing finishes the previous picture
    form.OnStuffingEnd();
    SetAttribute(form, attribute);
    if (previous.lastPic) {
      if (m_setup.traceDetails) g_LogObject.PrintTrace("Last Stuffing Read Start ======= \n");
      if (form.DeletesSequenceEnd()) {
        *isEnd = 1;  // the sequence end code is never read
        *attribute |= kVideoAttrGOPEnd;
      } else if (*attribute & kVideoAttrGOPEnd) {
        *attribute &= ~kVideoAttrGOPEnd;  // the packet goes on into the sequence end code
        g_LogObject.PrintTrace("Cancel GOP_END \n");
      }
    }
    m_isStuffingSection = 0;
    m_restSize = m_videoSize;
    return 0;
  }

  if (!previous.lastPic) {
    m_stuffingSize = kHeaderDue;
    m_isStuffingSection = 1;
  } else if (!form.DeletesSequenceEnd()) {
    g_LogObject.PrintTrace("SEC Read ======= \n");
    m_header.TakeCurrentFlags();
    *isEnd = 1;
    SetAttribute(form, attribute);
    *attribute |= kVideoAttrGOPEnd;
  }
  return 0;
}

void VideoPESAssembler::SetAttribute(VideoPESForm& form, uint32_t* attribute) {
  if (form.TracesSteps())
    g_LogObject.PrintTrace("SetAttribute(PS) ! (CMPEG2VideoES::SetAttribute(PS))\n");
  else
    g_LogObject.PrintTrace("SetAttribute ! (CMPEG2VideoES::SetAttribute)\n");
  const PictureHeaderReader::Flags& previous = m_header.Previous();
  if (previous.picType == 1 || previous.picType == 2) ReferenceEnd(attribute);
  if (previous.lastPicGOP) {
    *attribute |= kVideoAttrGOPEnd;
    form.OnGOPEnd();
  }
  if (previous.endOfData) *attribute |= kVideoAttrEndOfData;
}

}  // namespace qv::stream
