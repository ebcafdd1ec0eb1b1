#include "tsmux/CNMPEG1AudioFileStream.h"

#include <memory>
#include <new>
#include <vector>

#include "stream/areas/CAllocArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/EmptyFile.h"
#include "tsmux/TsAudioInputStatus.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kMeasureSize = 2048;
// Layer II bit rates (kbit/s) by bitrate_index; 0 is the free format, 15 is forbidden.
constexpr uint32_t kLayer2Kbps[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr uint32_t kRates[3] = {44100, 48000, 32000};

bool IsSync(const uint8_t* p) { return p[0] == 0xFF && (p[1] & 0xF0) == 0xF0; }

}  // namespace

namespace qv::tsmux {

int32_t CNMPEG1AudioFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  if (m_wByteOfFrame == 0 && IsEmptyFile(*this)) {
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

int32_t CNMPEG1AudioFileStream::FrameSizeHere(uint32_t* size) {
  uint32_t lookAheadEnd = 0;  // the measurement's own; the read of the frame finds the file's end itself
  return MeasureFrame(size, &lookAheadEnd);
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
