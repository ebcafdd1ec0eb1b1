#include "tsmux/CMPEG2VideoES.h"

#include <algorithm>
#include <memory>
#include <new>

#include "stream/areas/CMultiPluralArea.h"
#include "stream/areas/CPESArea.h"
#include "stream/es/TimeStamp.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/CVideoPES.h"

using qv::stream::LogError;

namespace qv::tsmux {

namespace {

constexpr uint32_t kHeaderRoom = 29;
constexpr CMPEG2VideoES::Param kDefaultParam = {0, 0, 1, 17162};

// A read cut short by the file's end counts the bytes that came: the picture's rest is what is still missing.
constexpr qv::stream::VideoPESAssembler::Setup kAssemblerSetup = {
    kErrTsVideoMultiAreaAlloc, kErrTsVideoResultUnknown, /*traceDetails=*/false, /*shortReadCountsRequest=*/false};

}  // namespace

CMPEG2VideoES::CMPEG2VideoES() : m_pes(kAssemblerSetup) { ResetState(); }

CMPEG2VideoES::~CMPEG2VideoES() { Close(); }

void CMPEG2VideoES::ResetState() {
  m_Param = kDefaultParam;
  m_isReadMode = 1;
  m_PTS = 0;
  m_DTS = 0;
  m_hasDTS = false;
  m_distances.clear();
}

int32_t CMPEG2VideoES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  const int32_t status = CAVStream::Open(stream, destination);
  if (status < 0) return status;
  m_pStream = stream;
  m_isReadMode = destination == nullptr ? 1 : 0;
  m_pes.SetFirstPES(true);
  return 0;
}

void CMPEG2VideoES::Close() {
  m_pes.Reset();  // a picture in progress holds pieces of the file's reads: freed before the input goes
  CAVStream::Close();
  m_pStream = nullptr;
  ResetState();  // the frame rate stays: it belongs to the video base, not to a run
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

uint32_t CMPEG2VideoES::PictureRequest() const {
  const uint32_t done = m_pes.ReadSize();
  return done == 0 ? m_pes.VideoSize() : done + m_pes.StuffingSize();
}

int32_t CMPEG2VideoES::OnPictureHeader(uint32_t* request) {
  const SPictureData& picture = m_pes.Header().Current();
  if (!picture.EndOfData()) m_distances.push_back(static_cast<uint8_t>(picture.TSdistance()));
  *request = PictureRequest();
  return 0;
}

int32_t CMPEG2VideoES::MakePES_FIFOForTS(CMultiPluralArea** area, uint32_t* bytes, uint32_t* frames,
                                         uint32_t* attribute, uint32_t* isEnd) {
  qv::stream::VideoPayload payload;
  const int32_t status = m_pes.Gather(*this, *this, PictureRequest(), &payload, isEnd);
  *area = payload.area;
  *bytes = payload.dataSize;
  *frames = payload.frameCount;
  *attribute = payload.attribute;
  return status;
}

int32_t CMPEG2VideoES::MakePESHeaderForTS(uint8_t* header, uint32_t* headerSize, uint32_t* padding,
                                          uint32_t bytes, uint32_t attribute) {
  (void)bytes;  // the PES is unbounded: its length field stays 0
  *padding = 0;
  const uint32_t ticks = m_pes.Header().FramePeriod();
  if (!m_hasDTS) {
    m_DTS = uint64_t{m_Param.udwDecodingBase} - ticks;
    m_hasDTS = true;
  } else {
    m_DTS += ticks;
  }
  uint32_t distance = 0;
  if (!m_distances.empty()) {
    distance = m_distances.front();
    m_distances.pop_front();
  }
  m_PTS = m_DTS + uint64_t{distance} * ticks;
  m_pes.SetFirstPES(false);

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
  qv::stream::PutTimeStamp(header + 9, qv::stream::kPTSBeforeDTSPrefix, m_PTS);
  qv::stream::PutTimeStamp(header + 14, qv::stream::kDTSPrefix, m_DTS);
  *headerSize = kTsVideoPESHeaderSize;
  g_LogObject.PrintTrace("PES Attribute %d ====== \n", attribute);
  const uint32_t pts = static_cast<uint32_t>(m_PTS);
  const uint32_t dts = static_cast<uint32_t>(m_DTS);
  g_LogObject.PrintTrace("Video PTS : %d,  Video DTS : %d \n", pts, dts);
  return 0;
}

void CMPEG2VideoES::Dump() const {
  g_LogObject.PrintTrace("m_Param %d %d %d %d\n", m_Param.isDeleteSequenceEnd, m_Param.isPESPriority,
                         m_Param.isOriginalOrCopy, m_Param.udwDecodingBase);
  g_LogObject.PrintTrace("m_isReadMode %d\n", m_isReadMode);
  const uint32_t pts = static_cast<uint32_t>(m_PTS);
  const uint32_t dts = static_cast<uint32_t>(m_DTS);
  g_LogObject.PrintTrace("m_udwPTS %d\n", pts);
  g_LogObject.PrintTrace("m_udwDTS %d\n", dts);
  g_LogObject.PrintTrace("m_udwReorderDistance %d\n", m_distances.empty() ? 0u : uint32_t{m_distances.front()});
  g_LogObject.PrintTrace("m_udwFrameTicks %d\n", m_pes.Header().FramePeriod());
  g_LogObject.PrintTrace("m_isFirstPES %d\n", m_pes.IsFirstPES() ? 1 : 0);
  g_LogObject.PrintTrace("m_uwPending %d\n", static_cast<int>(m_pes.ResumePoint()));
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
  // Both bases give the first DTS 17162, one frame before the base. The first picture shown, and with it the
  // audio, starts when the display order of the first GOP puts it: at the base when the stream has B pictures.
  const uint32_t base = rate == 299700 ? 20165 : 20762;
  const uint32_t ticks = 900000000u / rate;
  uint32_t delay = 0;
  if (int32_t s = file->FirstPresentationDelay(&delay); s != 0) return s;
  const uint32_t start = base - ticks + delay * ticks;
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
  p.udwDecodingBase = base;
  (void)video->SetParam(&p);
  *source = std::move(video);
  *stream = std::move(file);
  return 0;
}

}  // namespace qv::tsmux
