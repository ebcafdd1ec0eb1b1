#include "tsmux/CAC3AudioES.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "stream/areas/CAllocArea.h"
#include "stream/es/TimeStamp.h"
#include "stream/areas/CMultiPluralArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"
#include "tsmux/CAudioPES.h"

using qv::stream::kPTSOnlyPrefix;
using qv::stream::LogError;
using qv::stream::PutTimeStamp;

namespace {

constexpr uint32_t kAC3SamplesPerFrame = 1536;
constexpr uint32_t kFrameReadSize = 8192;

// Nominal bit rates (kbit/s), one for each pair of frmsizecod values.
constexpr uint32_t kKbps[19] = {32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 448, 512, 576, 640};
// 16-bit words of the shorter (even frmsizecod) syncframe at 44.1 kHz; the odd code adds one word.
constexpr uint32_t kWords44k[19] = {69,  87,  104, 121, 139, 174, 208, 243,  278,  348,
                                    417, 487, 557, 696, 835, 975, 1114, 1253, 1393};

}  // namespace

namespace qv::tsmux {

bool IsEmptyFile(CStream& stream) {
  uint32_t size[2] = {};
  return stream.GetStreamSize(size) == 0 && size[0] == 0 && size[1] == 0;
}

int32_t ProbeAudioHead(CAVStream& es, uint8_t* head, uint32_t size, uint32_t* isEnd, int32_t tooSmallCode,
                       bool* probed) {
  *probed = false;
  CPluralArea* raw = nullptr;
  uint32_t read = 0;
  int32_t status = es.Read(&raw, size, &read, isEnd);
  std::unique_ptr<CPluralArea> area(raw);
  if (status < 0) return status;
  uint32_t copied = 0;
  if (area) status = CopyAreaHead(area.get(), head, size, &copied);
  if (area) {
    const int32_t unread = es.Unread(area.get(), 0);
    if (status >= 0) status = unread;
  }
  if (status < 0) return status;
  if (read < size) {
    if (!*isEnd) return 0;
    if (read > 0) return LogError(tooSmallCode, "Too small stream\n");
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("No output stream\n");
    return 0;
  }
  *isEnd = 0;  // the probe's bytes come again
  *probed = true;
  return 0;
}

int32_t CopyAreaHead(CPluralArea* area, uint8_t* out, uint32_t size, uint32_t* copied) {
  *copied = 0;
  uint32_t count = 0;
  if (int32_t s = area->Register(&count); s < 0) return s;
  for (uint32_t i = 0; i < count && *copied < size; ++i) {
    uint8_t* data = nullptr;
    uint32_t n = 0;
    if (int32_t s = area->Index(i, &data, &n); s < 0) return s;
    const uint32_t take = std::min(n, size - *copied);
    if (take > 0) std::memcpy(out + *copied, data, take);
    *copied += take;
  }
  return 0;
}

}  // namespace qv::tsmux

using qv::tsmux::CountBegunFrames;
using qv::tsmux::FinishAudioHeader;

// ---- packer ----------------------------------------------------------------------------------------------------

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
  const uint64_t t = uint64_t{samplesPerFrame} * 90000;
  m_udwPTSOfFrame = static_cast<uint32_t>(t / rate);
  m_udwPTSRemOfFrame = static_cast<uint32_t>(t % rate);
  m_udwPTSRemDiv = rate;
  m_udwSampleRate = rate;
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

namespace qv::tsmux {

// ---- source ----------------------------------------------------------------------------------------------------

CAC3AudioES::~CAC3AudioES() { m_pTSSrc.reset(); }

int32_t CAC3AudioES::Close() {
  m_pTSSrc.reset();
  return ::CAC3AudioES::Close();
}

int32_t CAC3AudioES::ReadForTS(CAudioPES* pes, uint32_t* isEnd) {
  g_LogObject.PrintTrace("== CAC3AudioES::Read ================\n");
  *isEnd = 0;
  if (!m_isReadMode) return LogError(kErrTsAC3ReadInWriteMode, "AC3ES Read called in write mode\n");
  if (!m_pTSSrc) {
    uint8_t head[8] = {};
    const uint32_t copied = sizeof head;
    bool probed = false;
    int32_t status = ProbeAudioHead(*this, head, sizeof head, isEnd, kErrTsAC3TooSmallStream, &probed);
    if (status < 0 || !probed) return status;
    status = ParseHeader(head, copied);
    if (status < 0) return status;
    const uint32_t bsid = head[5] >> 3;
    if (bsid > 8) return LogError(kErrTsAC3Bsid, "Not supported AC-3 bsid (%d)\n", bsid);
    const bool bitsOk = udwBitPerSample == 8 || udwBitPerSample == 16;
    if ((udwSampleRate != 48000 && udwSampleRate != 44100 && udwSampleRate != 32000) ||
        (udwNumChannel != 1 && udwNumChannel != 2) || !bitsOk)
      return LogError(kErrTsAC3InvalidAudio, "Invalid audio data (rate=%d,channel=%d,bit=%d)\n", udwSampleRate,
                      udwNumChannel, udwBitPerSample);
    const uint32_t frmsizecod = head[4] & 0x3F;
    // At 44.1 kHz the nominal frame is the shorter of the pair; the frame read takes each frame as it is.
    m_udwTSByteOfFrame = CNAC3AudioFileStream::SyncFrameBytes(head[4] >> 6, frmsizecod & ~1u);
    int32_t made = 0;
    std::unique_ptr<CAC3TSSrc> src(
        new (std::nothrow) CAC3TSSrc(udwSampleRate, kAC3SamplesPerFrame, ChannelType(), m_VOBParam, &made));
    if (!src) return LogError(kErrTsAC3SrcAlloc, "Cannot alloc memory for VOB Src Obj.\n");
    if (made < 0) return made;
    m_pTSSrc = std::move(src);
  }
  const int32_t status = m_pTSSrc->Read(this, pes, isEnd, m_udwTSByteOfFrame, kAC3SamplesPerFrame);
  if (*isEnd || status < 0) {
    m_pTSSrc.reset();
  } else {
    DumpProperties();
  }
  return status;
}

// ---- file reader -----------------------------------------------------------------------------------------------

uint32_t CNAC3AudioFileStream::SyncFrameBytes(uint32_t fscod, uint32_t frmsizecod) {
  if (frmsizecod > 37) return 0;
  const uint32_t kbps = kKbps[frmsizecod / 2];
  switch (fscod) {
    case 0:
      return kbps * 4;  // 1536 samples at 48 kHz: 4 bytes a kbit/s
    case 1:
      return 2 * (kWords44k[frmsizecod / 2] + (frmsizecod & 1));
    case 2:
      return kbps * 6;
    default:
      return 0;
  }
}

int32_t CNAC3AudioFileStream::Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) {
  // An empty file has no header to prepare from: it simply ends.
  if (m_wByteOfFrame == 0 && IsEmptyFile(*this)) {
    *area = nullptr;
    *read = 0;
    *end = 1;
    return 0;
  }
  return ::CNAC3AudioFileStream::Read(area, size, read, end);
}

int32_t CNAC3AudioFileStream::Prepare() {
  g_LogObject.PrintTrace("CNAC3AudioFileStream::Read -- Prepare --------\n");
  int32_t status = [this]() -> int32_t {
    uint8_t header[6];
    if (int32_t s = ReadFirstHeader(header, 6); s != 0) return s;
    const uint32_t fscod = header[4] >> 6;
    const uint32_t frmsizecod = header[4] & 0x3F;
    if (fscod == 3 || frmsizecod > 37) return LogError(kErrTsAC3InvalidData, "Invalid AC-3 data\n");
    m_wByteOfFrame = static_cast<int16_t>(SyncFrameBytes(fscod, frmsizecod & ~1u));
    const int32_t bytes = m_wByteOfFrame;
    g_LogObject.PrintTrace("fscod = 0x%02X\n", fscod);
    g_LogObject.PrintTrace("frmsizecod = 0x%04X\n", frmsizecod);
    g_LogObject.PrintTrace("*pwByteOfFrame = %d\n", bytes);
    g_LogObject.PrintTrace("*pfudwReadMode = %d\n", m_fudwReadMode);
    return SeekTo(0);
  }();
  g_LogObject.PrintTrace("stat = %d\n", status);
  return status;
}

int32_t CNAC3AudioFileStream::ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) {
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
  std::unique_ptr<CMultiPluralArea> multi(new (std::nothrow) CMultiPluralArea);
  if (!multi || multi->Open() < 0)
    return LogError(kErrTsAC3MultiAreaAlloc, "Cannot Allocate CMultiPluralArea! (CNAC3AudioFileStream::Read)\n");

  uint32_t at[2] = {};
  if (int32_t s = Tell(at); s != 0) return s;
  const uint64_t start = qv::stream::JoinWords(at);
  // Zeroed beyond what is read, so a header near the end reads zeros rather than stale bytes.
  std::vector<uint8_t> buffer(kFrameReadSize, 0);
  uint32_t got = 0;
  uint32_t readEnd = 0;
  if (int32_t s = ReadFileBytes(buffer.data(), kFrameReadSize, &got, &readEnd); s != 0) return s;

  uint32_t pos = 0;
  uint32_t gathered = 0;
  bool syncSeen = false;
  while (pos + 1 < got) {
    if (buffer[pos] != 0x0B || buffer[pos + 1] != 0x77) {
      pos += 2;
      continue;
    }
    syncSeen = true;
    const uint32_t fscod = buffer[pos + 4] >> 6;
    const uint32_t frmsizecod = buffer[pos + 4] & 0x3F;
    if (fscod == 3 || frmsizecod > 37) return LogError(kErrTsAC3InvalidData, "Invalid AC-3 data\n");
    const uint32_t frameBytes = SyncFrameBytes(fscod, frmsizecod);
    g_LogObject.PrintTrace("fscod = 0x%02X\n", fscod);
    g_LogObject.PrintTrace("frmsizecod = 0x%04X\n", frmsizecod);
    g_LogObject.PrintTrace("wByteOfFrame = %d\n", frameBytes);
    if (pos + frameBytes > got && readEnd) {
      // Only bytes that were read are copied: this frame is cut short by the end of the file.
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Last AC-3 frame is short (%d of %d bytes): dropped\n", got - pos, frameBytes);
      pos = got;
      break;
    }
    // Before the end of the file a frame reaching past the bytes read comes whole with the next read.
    if (gathered + frameBytes > kTsAudioPESPayload || pos + frameBytes > got) break;
    std::unique_ptr<CAllocArea> piece(new (std::nothrow) CAllocArea);
    if (!piece || piece->Open(frameBytes) != 0) return LogError(kErrTsAC3ReadBufferAlloc, "Cannot alloc read buffer\n");
    uint8_t* data = nullptr;
    uint32_t room = 0;
    if (int32_t s = piece->Index(0, &data, &room); s != 0) return s;
    std::memcpy(data, buffer.data() + pos, frameBytes);
    if (int32_t s = multi->Add(piece.get()); s < 0) return s;
    piece.release();
    ++*frames;
    gathered += frameBytes;
    pos += frameBytes;
  }

  if (got > kTsAudioPESPayload) readEnd = 0;
  if (pos + 1 >= got) {
    readEnd = 1;  // fewer than two bytes left cannot hold a sync word: a stretch without one ends the stream
  } else if (syncSeen) {
    if (int32_t s = SeekTo(start + pos); s != 0) return s;
  }
  *end = readEnd;
  *size = gathered;
  if (*frames > 0) *area = multi.release();
  return 0;
}

}  // namespace qv::tsmux
