#include "tsmux/CMPEG1AudioES.h"

#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "stream/areas/CAllocArea.h"
#include "stream/es/TimeStamp.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/CAC3AudioES.h"
#include "tsmux/CAudioPES.h"

using qv::stream::kPTSOnlyPrefix;
using qv::stream::LogError;
using qv::stream::PutTimeStamp;
using qv::tsmux::CountBegunFrames;
using qv::tsmux::FinishAudioHeader;

namespace {

constexpr uint32_t kMPEG1SamplesPerFrame = 1152;
constexpr uint32_t kMeasureSize = 2048;
// Layer II bit rates (kbit/s) by bitrate_index; 0 is the free format, 15 is forbidden.
constexpr uint32_t kLayer2Kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr uint32_t kRates[3] = {44100, 48000, 32000};

bool IsSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0; }

}  // namespace

// ---- packer ----------------------------------------------------------------------------------------------------

CMPEG1TSSrc::CMPEG1TSSrc(uint32_t rate, uint32_t samplesPerFrame, const SMPEG1VOBParam& param, int32_t* status) {
  *status = 0;
  g_LogObject.PrintTrace("-- CMPEG1VOBSrc::Constructor -------------\n");
  m_CurrentPTS = param.udwInitialPTS;
  m_isFirstPES = 1;
  const uint8_t head[9] = {0x00, 0x00, 0x01, 0xC0, 0x07, 0xEC,
                           static_cast<uint8_t>(0x84 + param.fudwScramblingControl * 16 +
                                                (param.fudwOriginalOrCopy & 1)),
                           0x80, 0x05};
  std::memcpy(m_regHeader, head, sizeof head);
  PutTimeStamp(m_regHeader + 9, kPTSOnlyPrefix, param.udwInitialPTS);
  if (rate != 48000 && rate != 44100 && rate != 32000) {
    *status = LogError(kErrTsMPEG1RateNotSupported, "TS only support 48, 44.1, 32kHz audio (%d not)\n", rate);
    return;
  }
  const uint64_t t = uint64_t{samplesPerFrame} * 90000;
  m_udwPTSOfFrame = static_cast<uint32_t>(t / rate);
  m_udwPTSRemOfFrame = static_cast<uint32_t>(t % rate);
  m_udwPTSRemDiv = rate;
  m_udwSampleRate = rate;
  Dump();
}

void CMPEG1TSSrc::MakePESHeader(uint8_t* header, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing) const {
  std::memcpy(header, m_regHeader, 14);
  PutTimeStamp(header + 9, kPTSOnlyPrefix, m_CurrentPTS);
  uint32_t length = 14;
  if (m_isFirstPES) {
    header[7] |= 0x01;  // PES_extension_flag
    header[14] = 0x1E;  // P-STD_buffer_flag only
    header[15] = 0x40;  // scale 0 (128 bytes), size 32
    header[16] = 0x20;
    header[8] = static_cast<uint8_t>(header[8] + 3);
    length = 17;
  }
  FinishAudioHeader(header, length, bytes, headerSize, stuffing);
}

int32_t CMPEG1TSSrc::Read(CAVStream* es, CAudioPES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                          uint32_t samplesPerFrame) {
  g_LogObject.PrintTrace("-- CMPEG1VOBSrc::Read -------------\n");
  *isEnd = 0;
  CPluralArea* raw = nullptr;
  uint32_t bytes = 0;
  uint32_t frames = 0;
  uint32_t requested = 0;
  int32_t status = 0;
  if (m_udwSampleRate == 44100) {
    status = es->ReadFrames(&raw, &bytes, &frames, isEnd);
    bytesPerFrame = bytes;  // the frame as it is, padding slot included
    requested = bytes;
  } else {
    if (bytesPerFrame == 0) return LogError(kErrTsMPEG1NullFrame, "NULL Frame size\n");
    requested = (kTsAudioPESPayload / bytesPerFrame) * bytesPerFrame;
    status = es->Read(&raw, requested, &bytes, isEnd);
  }
  std::unique_ptr<CPluralArea> area(raw);
  if (status < 0) return status;
  if (!area || bytes == 0) return 0;
  if (bytesPerFrame >= 2048) return LogError(kErrTsMPEG1InvalidBitrate, "Invalid Bitrate(MPEG1-Audio) \n");
  frames = CountBegunFrames(bytes, bytesPerFrame, &m_udwByteOfPrevPESFramePiece);
  return PackPES(std::move(area), bytes, requested, frames, pes, bytesPerFrame, samplesPerFrame,
                 kErrTsMPEG1PESAlloc, "udwByteOfStuffing = %d \n");
}

namespace qv::tsmux {

// ---- source ----------------------------------------------------------------------------------------------------

CMPEG1AudioES::~CMPEG1AudioES() { m_pTSSrc.reset(); }

int32_t CMPEG1AudioES::Close() {
  m_pTSSrc.reset();
  return ::CMPEG1AudioES::Close();
}

int32_t CMPEG1AudioES::ReadForTS(CAudioPES* pes, uint32_t* isEnd) {
  g_LogObject.PrintTrace("== CMPEG1AudioES::Read ================\n");
  *isEnd = 0;
  if (!m_isReadMode) return LogError(kErrTsMPEG1ReadInWriteMode, "MPEG1-Audio Read called in write mode\n");
  if (!m_pTSSrc) {
    uint8_t head[4] = {};
    const uint32_t copied = sizeof head;
    bool probed = false;
    int32_t status = ProbeAudioHead(*this, head, sizeof head, isEnd, kErrTsMPEG1TooSmallStream, &probed);
    if (status < 0 || !probed) return status;
    // The header check refuses the free format (bit-rate index 0): its frames have no size to cut by.
    status = ParseHeader(head, copied);
    if (status < 0) return status;
    if ((head[1] & 0x0E) != 0x0C)
      return LogError(kErrTsMPEG1NotLayer2, "Not MPEG1-Audio Layer II (0x%02X)\n", head[1]);
    if ((udwSampleRate != 48000 && udwSampleRate != 44100 && udwSampleRate != 32000) ||
        (udwNumChannel != 1 && udwNumChannel != 2))
      return LogError(kErrTsMPEG1InvalidAudio, "Invalid audio data (rate=%d,channel=%d)\n", udwSampleRate,
                      udwNumChannel);
    int32_t made = 0;
    std::unique_ptr<CMPEG1TSSrc> src(
        new (std::nothrow) CMPEG1TSSrc(udwSampleRate, kMPEG1SamplesPerFrame, m_VOBParam, &made));
    if (!src) return LogError(kErrTsMPEG1SrcAlloc, "Cannot alloc memory for TS Src Obj.\n");
    if (made < 0) return made;
    m_pTSSrc = std::move(src);
  }
  const int32_t status = m_pTSSrc->Read(this, pes, isEnd, ByteOfFrame(), kMPEG1SamplesPerFrame);
  if (*isEnd || status < 0) {
    m_pTSSrc.reset();
  } else {
    DumpProperties();
  }
  return status;
}

// ---- file reader -----------------------------------------------------------------------------------------------

int32_t CNMPEG1AudioFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  if (m_wByteOfFrame == 0 && qv::tsmux::IsEmptyFile(*this)) {
    *area = nullptr;
    *read = 0;
    *end = 1;
    return 0;
  }
  return ::CNMPEG1AudioFileStream::Read(area, size, read, end);
}

int32_t CNMPEG1AudioFileStream::Prepare() {
  g_LogObject.PrintTrace("CNMPEG1AudioFileStream::Read -- Prepare --------\n");
  int32_t status = [this]() -> int32_t {
    SyncKind kind = kSyncNone;
    uint32_t end = 0;
    if (int32_t s = FindSync(false, &kind, &end); s != 0) return s;
    if (kind == kSyncNone) return LogError(kErrTsMPEG1NoHeader, "Invalid data format (cannot read fscod)\n");
    m_fudwReadMode = kind == kSyncSwapped ? 1 : 0;
    uint8_t header[4] = {};
    uint32_t got = 0;
    if (int32_t s = ReadFileBytes(header, 4, &got, &end); s != 0) return s;
    if (got < 4) return LogError(kErrTsMPEG1NoHeader, "Invalid data format (cannot read fscod)\n");
    const uint32_t samplingFrequency = (header[2] >> 2) & 3;
    const uint32_t bitrateIndex = header[2] >> 4;
    if (samplingFrequency == 3 || kLayer2Kbps[bitrateIndex] == 0)
      return LogError(kErrTsMPEG1InvalidData, "Invalid MPEG1-Audio data\n");
    m_wByteOfFrame = static_cast<int16_t>(144000 * kLayer2Kbps[bitrateIndex] / kRates[samplingFrequency]);
    const int32_t bytes = m_wByteOfFrame;
    g_LogObject.PrintTrace("fscod = 0x%02X\n", samplingFrequency);
    g_LogObject.PrintTrace("frmsizecod = 0x%04X\n", bitrateIndex);
    g_LogObject.PrintTrace("*pwByteOfFrame = %d\n", bytes);
    g_LogObject.PrintTrace("*pfudwReadMode = %d\n", m_fudwReadMode);
    return SeekTo(0);
  }();
  g_LogObject.PrintTrace("stat = %d\n", status);
  return status;
}

int32_t CNMPEG1AudioFileStream::MeasureFrame(uint32_t* size, uint32_t* end) {
  *size = 0;
  *end = 0;
  uint32_t at[2] = {};
  if (int32_t s = Tell(at); s != 0) return s;
  const uint64_t start = qv::stream::JoinWords(at);
  std::vector<uint8_t> buffer(kMeasureSize, 0);
  uint32_t got = 0;
  if (int32_t s = ReadFileBytes(buffer.data(), kMeasureSize, &got, end); s != 0) return s;
  uint32_t first = 0;
  while (first + 1 < got && !IsSync(&buffer[first])) ++first;
  if (first + 1 >= got) {
    // No frame here: the bytes are passed over, all but a last one that may begin a sync word.
    return SeekTo(start + (*end || got == 0 ? got : got - 1));
  }
  const uint32_t samplingFrequency = (buffer[first + 2] >> 2) & 3;
  if (samplingFrequency == 3) return LogError(kErrTsMPEG1Fscod, "Illegal fscod (%d)\n", samplingFrequency);
  const uint32_t kbps = kLayer2Kbps[buffer[first + 2] >> 4];
  if (kbps == 0) return LogError(kErrTsMPEG1NullFrame, "NULL Frame size\n");
  uint32_t second = first + 144000 * kbps / kRates[samplingFrequency];
  while (second + 1 < got && !IsSync(&buffer[second])) ++second;
  *size = second + 1 < got ? second - first : got - first;
  if (got > 0) *end = 0;
  return SeekTo(start + first);
}

int32_t CNMPEG1AudioFileStream::ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) {
  *area = nullptr;
  *size = 0;
  *frames = 0;
  *end = 0;
  if (m_wByteOfFrame == 0) {
    if (IsEmptyFile(*this)) {
      *end = 1;
      return 0;
    }
    if (int32_t s = Prepare(); s != 0) return s;
  }
  uint32_t frameSize = 0;
  if (int32_t s = MeasureFrame(&frameSize, end); s != 0) return s;
  if (frameSize == 0) return 0;
  std::unique_ptr<CAllocArea> frame(new (std::nothrow) CAllocArea);
  if (!frame || frame->Open(frameSize) != 0)
    return LogError(kErrTsMPEG1ReadBufferAlloc, "Cannot alloc read buffer\n");
  uint8_t* data = nullptr;
  uint32_t room = 0;
  if (int32_t s = frame->Index(0, &data, &room); s != 0) return s;
  uint32_t got = 0;
  uint32_t readEnd = 0;
  if (int32_t s = ReadFileBytes(data, frameSize, &got, &readEnd); s != 0) return s;
  if (got < frameSize) return LogError(kErrTsMPEG1DataSize, "Data size failed\n");
  *area = frame.release();
  *size = got;
  *frames = 1;
  return 0;
}

}  // namespace qv::tsmux
