#include "stream/es/CMPEG1AudioES.h"

#include <cstring>
#include <new>

#include "stream/areas/CPESArea.h"
#include "stream/es/TimeStamp.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::kPTSOnlyPrefix;
using qv::stream::LogError;
using qv::stream::PutTimeStamp;

namespace {

constexpr uint32_t kMPEG1SamplesPerFrame = 1152;
// Layer II bit rates in kbit/s by bitrate_index; 0 is free format.
constexpr uint16_t kLayer2BitRate[15] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384};

}  // namespace

// ---- CMPEG1VOBSrc ----------------------------------------------------------------------------------------------

CMPEG1VOBSrc::CMPEG1VOBSrc(uint32_t rate, uint32_t samplesPerFrame, const SMPEG1VOBParam& param,
                           qv::stream::PSMuxPort* mux, int32_t* status) {
  uint8_t streamId = 0xC0;
  if (mux) {
    g_LogObject.PrintTrace("-- CMPEG1VOBSrc::Constructor --(for PS)---------\n");
    SPSParams params{};
    *status = mux->GetPSParams(&params);
    if (*status < 0) return;
    streamId = static_cast<uint8_t>(params.udwAudioID);
  } else {
    g_LogObject.PrintTrace("-- CMPEG1VOBSrc::Constructor -------------\n");
  }
  m_udwCurrentPTS = param.udwInitialPTS;
  const uint8_t tmpl[9] = {0x00, 0x00, 0x01, streamId, 0x07, 0xEC,
                           static_cast<uint8_t>(0x80 | ((param.fudwScramblingControl & 3) << 4) |
                                                (param.fudwOriginalOrCopy & 1)),
                           0x80, 5};
  std::memcpy(m_regHeader, tmpl, sizeof tmpl);
  PutTimeStamp(m_regHeader + 9, kPTSOnlyPrefix, param.udwInitialPTS);
  if (rate != 48000) {
    *status = LogError(kErrMPEG1AudioNot48kHz, "VOB only support 48kHz audio (%d not)\n", rate);
    return;
  }
  m_udwPTSOfFrame = samplesPerFrame * 90000 / rate;
  *status = 0;
  Dump();
}

int32_t CMPEG1VOBSrc::SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun, uint32_t* ended) {
  if (bytesPerFrame >= 2048 || bytesPerFrame == 0)
    return LogError(kErrMPEG1AudioInvalidBitrate, "Invalid Bitrate(MPEG1-Audio) \n");
  const uint32_t P = m_udwByteOfPrevPESFramePiece;
  if (size < P) {  // only at the input's end
    m_udwByteOfPrevPESFramePiece = P - size;
    *begun = *ended = 0;
    return 0;
  }
  const uint32_t n = (size - P) / bytesPerFrame;
  const uint32_t r = (size - P) % bytesPerFrame;
  *ended = n + (P > 0 ? 1 : 0);
  m_udwByteOfPrevPESFramePiece = r > 0 ? bytesPerFrame - r : 0;
  *begun = n + (m_udwByteOfPrevPESFramePiece > 0 ? 1 : 0);
  return 0;
}

void CMPEG1VOBSrc::MakePESHeader(uint32_t size, uint8_t* header, uint32_t* headerSize, uint32_t* stuffing) const {
  g_LogObject.PrintTrace("-- MakePESHeader !!-------------\n");
  std::memcpy(header, m_regHeader, 9);
  PutTimeStamp(header + 9, kPTSOnlyPrefix, m_udwCurrentPTS);
  uint32_t H = 14;
  if (m_isFirstPES) {
    header[7] |= 0x01;
    // P-STD buffer: scale 0, 32 x 128 bytes
    header[14] = 0x1E;
    header[15] = 0x40;
    header[16] = 0x20;
    header[8] = 8;
    H = 17;
  }
  uint32_t S = *stuffing;
  if (S != 0 && S < 8) {
    std::memset(header + H, 0xFF, S);
    header[8] = static_cast<uint8_t>(header[8] + S);
    H += S;
    S = 0;
  }
  const uint32_t length = H + size - 6;
  header[4] = static_cast<uint8_t>(length >> 8);
  header[5] = static_cast<uint8_t>(length);
  *headerSize = H;
  *stuffing = S;

  g_LogObject.PrintTrace("const_packer_start_code_prefix = 0x{%02X %02X %02X}\n", header[0], header[1], header[2]);
  g_LogObject.PrintTrace("const_stream_id = 0x%02X\n", header[3]);
  g_LogObject.PrintTrace("const_PES_packer_length = 0x{%02X %02X}\n", header[4], header[5]);
  g_LogObject.PrintTrace("PES_property = 0x{%02X %02X}\n", header[6], header[7]);
  g_LogObject.PrintTrace("PES_header_data_length = %d\n", header[8]);
  g_LogObject.PrintTrace("PTS = 0x{%02X %02X %02X %02X %02X}\n", header[9], header[10], header[11], header[12],
                         header[13]);
  uint32_t at = 14;
  if (header[7] & 0x01) {
    g_LogObject.PrintTrace("Ext = 0x{%02X %02X %02X}\n", header[14], header[15], header[16]);
    at = 17;
  }
  for (; at < H; ++at) g_LogObject.PrintTrace("stuffing = 0x%02X\n", header[at]);
}

int32_t CMPEG1VOBSrc::ReadPacket(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t room,
                                 uint32_t bytesPerFrame, uint32_t samplesPerFrame) {
  if (bytesPerFrame == 0 || bytesPerFrame >= 2048)
    return LogError(kErrMPEG1AudioInvalidBitrate, "Invalid Bitrate(MPEG1-Audio) \n");
  const uint32_t request = room / bytesPerFrame * bytesPerFrame;
  CPluralArea* payload = nullptr;
  uint32_t N = 0;
  uint32_t end = 0;
  int32_t status = es->Read(&payload, request, &N, &end);
  if (status < 0) return status;
  *isEnd = end;
  if (payload == nullptr || N == 0) {
    delete payload;
    return 0;
  }
  uint32_t F = 0, E = 0;
  status = SplitFrames(N, bytesPerFrame, &F, &E);
  if (status < 0) {
    delete payload;
    return status;
  }
  uint32_t S = room - N;
  uint8_t header[32];
  uint32_t H = 0;
  MakePESHeader(N, header, &H, &S);

  auto* area = new (std::nothrow) CPESArea;
  if (!area) {
    delete payload;
    return LogError(kErrMPEG1AudioPESAlloc, "Cannot alloc memory for Audio PES\n");
  }
  g_LogObject.PrintTrace("udwByteOfHeader = %d\n", H);
  g_LogObject.PrintTrace("udwByteOfStuffing = %d\n", S);
  status = area->Open(header, H, payload, S);
  if (status < 0) {
    delete area;
    delete payload;
    return status;
  }
  (void)pes->Set(area, F * samplesPerFrame, m_udwCurrentPTS, F);
  g_LogObject.PrintTrace("PES data set ---\n");
  g_LogObject.PrintTrace("Number of Sample = %d\n", F * samplesPerFrame);
  g_LogObject.PrintTrace("Number of Frame = %d\n", F);
  g_LogObject.PrintTrace("PTS of Top Frame = %d\n", m_udwCurrentPTS);
  m_udwCurrentPTS += m_udwPTSOfFrame * F;
  m_isFirstPES = 0;
  Dump();
  return 0;
}

int32_t CMPEG1VOBSrc::Read(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                           uint32_t samplesPerFrame) {
  g_LogObject.PrintTrace("-- CMPEG1VOBSrc::Read -------------\n");
  *isEnd = 0;
  return ReadPacket(es, pes, isEnd, kVOBPESSize - GetHeaderSize(), bytesPerFrame, samplesPerFrame);
}

int32_t CMPEG1VOBSrc::ReadForPS(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                                uint32_t bytesPerFrame, uint32_t samplesPerFrame) {
  g_LogObject.PrintTrace("---- CMPEG1VOBSrc::Read (for PS) ---------\n");
  *isEnd = 0;
  SPSParams params{};
  const int32_t status = mux->GetPSParams(&params);
  if (status < 0) return status;
  g_LogObject.PrintTrace("IHide : uwSystemHeaderSize = %d\n", params.uwSystemHeaderSize);
  g_LogObject.PrintTrace("IHide : uwProgramStreamMapSize = %d\n", params.uwProgramStreamMapSize);
  g_LogObject.PrintTrace("IHide : uwPackSize = %d\n", params.uwPackSize);
  const int64_t Q = int64_t{params.uwPackSize} - params.uwSystemHeaderSize - params.uwProgramStreamMapSize -
                    GetHeaderSize() - 14;
  if (Q < int64_t{bytesPerFrame}) return LogError(kErrMPEG1AudioInvalidBitrate, "Invalid Bitrate(MPEG1-Audio) \n");
  return ReadPacket(es, pes, isEnd, static_cast<uint32_t>(Q), bytesPerFrame, samplesPerFrame);
}

void CMPEG1VOBSrc::Dump() const {
  g_LogObject.PrintTrace("== CMPEG1VOBSrc Object Property ==\n");
  g_LogObject.PrintTrace("m_regHeader\n");
  g_LogObject.PrintTrace("const_stream_id = 0x%02X\n", m_regHeader[3]);
  g_LogObject.PrintTrace("PES_property = 0x{%02X %02X}\n", m_regHeader[6], m_regHeader[7]);
  g_LogObject.PrintTrace("m_udwByteOfPrevPESFramePiece = %d\n", m_udwByteOfPrevPESFramePiece);
  g_LogObject.PrintTrace("m_udwPTSOfFrame = %d\n", m_udwPTSOfFrame);
  g_LogObject.PrintTrace("m_isFirstPES = %d\n", m_isFirstPES);
  g_LogObject.PrintTrace("m_udwCurrentPTS = %d\n", m_udwCurrentPTS);
}

// ---- CMPEG1AudioES ---------------------------------------------------------------------------------------------

CMPEG1AudioES::CMPEG1AudioES() {
  g_LogObject.PrintTrace("== CMPEG1AudioES::constructor =================\n");
  SetDefaults();
  m_isReadMode = 0;
}

CMPEG1AudioES::~CMPEG1AudioES() {
  g_LogObject.PrintTrace("== CMPEG1AudioES::destructor =================\n");
  Close();
}

int32_t CMPEG1AudioES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  g_LogObject.PrintTrace("== CMPEG1AudioES::Open ================\n");
  const int32_t status = CAudioES::Open(stream, destination);
  if (status < 0) return status;
  DumpProperties();
  return 0;
}

int32_t CMPEG1AudioES::Close() {
  g_LogObject.PrintTrace("== CMPEG1AudioES::Close ================\n");
  m_pVOBSrc.reset();
  CAVStream::Close();
  return 0;
}

int32_t CMPEG1AudioES::Read(CAudioVOB_PES* pes, uint32_t* isEnd) {
  m_pReadingMux = nullptr;
  return ReadAudio(pes, isEnd, nullptr);
}

int32_t CMPEG1AudioES::ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) {
  m_pReadingMux = mux;
  return ReadAudio(pes, isEnd, mux);
}

int32_t CMPEG1AudioES::WriteInfo(uint32_t* frames, uint32_t size[2]) {
  g_LogObject.PrintTrace("== CMPEG1AudioES::WriteInfo ================\n");
  if (m_isReadMode)
    return LogError(kErrMPEG1AudioWriteInfoInReadMode, "MPEG1Audio WriteInfo called in read mode\n");
  const int32_t status = GetStreamSize(size);
  if (status < 0) return status;
  *frames = 0;
  DumpProperties();
  return 0;
}

const CAudioES::ReadTexts& CMPEG1AudioES::Texts() const {
  static const ReadTexts kReadTexts = {"== CMPEG1AudioES::Read ================\n", kErrMPEG1AudioReadInWriteMode,
                                       "MPEG1-Audio Read called in write mode\n", kErrMPEG1AudioTooSmallStream,
                                       kErrMPEG1AudioInvalidAudio, 4, false};
  static const ReadTexts kReadTextsPS = {"== CMPEG1AudioES::Read (for PS) ================\n",
                                         kErrMPEG1AudioReadInWriteMode, "MPEG1-Audio Read called in write mode\n",
                                         kErrMPEG1AudioTooSmallStream, kErrMPEG1AudioInvalidAudio, 4, false};
  return m_pReadingMux ? kReadTextsPS : kReadTexts;
}

int32_t CMPEG1AudioES::GetMPEG1AudioProperty(const uint8_t* h, uint32_t size, SMPEG1AudioProperty* out) {
  if (size < 4) return LogError(kErrMPEG1AudioTooSmallStream, "Too small stream\n");
  out->udwSampleOfFrame = kMPEG1SamplesPerFrame;
  if (h[0] != 0xFF || (h[1] & 0xF0) != 0xF0)
    return LogError(kErrMPEG1AudioFormat, "Illegal MPEG1Audio format(0x{%02X, %02X})\n", h[0], h[1]);
  const uint32_t fs = (h[2] >> 2) & 0x03;
  if (fs == 3) return LogError(kErrMPEG1AudioFscod, "Illegal fscod (%d)\n", fs);
  const uint32_t index = h[2] >> 4;
  if (index == 15 || index == 0) return LogError(kErrMPEG1AudioFrmsizecod, "Illegal frmsizecod (0x%02X)\n", index);
  static constexpr uint32_t kRates[3] = {44100, 48000, 32000};
  out->udwSampleRate = kRates[fs];
  out->udwNumChannel = (h[3] >> 6) == 3 ? 1 : 2;
  out->udwBitRate = kLayer2BitRate[index];
  out->udwByteOfFrame = out->udwSampleOfFrame * out->udwBitRate * 1000 / 8 / out->udwSampleRate;
  return 0;
}

int32_t CMPEG1AudioES::ParseHeader(const uint8_t* header, uint32_t size) {
  SMPEG1AudioProperty p;
  const int32_t status = GetMPEG1AudioProperty(header, size, &p);
  if (status < 0) return status;
  udwSampleRate = p.udwSampleRate;
  udwNumChannel = p.udwNumChannel;
  m_udwByteOfFrame = p.udwByteOfFrame;
  m_udwSampleOfFrame = p.udwSampleOfFrame;
  m_udwBitRate = p.udwBitRate;
  return 0;
}

int32_t CMPEG1AudioES::CreatePacker() {
  int32_t status = 0;
  std::unique_ptr<CMPEG1VOBSrc> packer(
      new (std::nothrow) CMPEG1VOBSrc(udwSampleRate, m_udwSampleOfFrame, m_VOBParam, m_pReadingMux, &status));
  if (!packer) return LogError(kErrMPEG1AudioVOBSrcAlloc, "Cannot alloc memory for VOB Src Obj.\n");
  if (status < 0) return status;
  m_pVOBSrc = std::move(packer);
  return 0;
}

int32_t CMPEG1AudioES::PackerRead(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) {
  if (mux) return m_pVOBSrc->ReadForPS(this, pes, isEnd, mux, m_udwByteOfFrame, m_udwSampleOfFrame);
  return m_pVOBSrc->Read(this, pes, isEnd, m_udwByteOfFrame, m_udwSampleOfFrame);
}

void CMPEG1AudioES::DumpProperties() const {
  g_LogObject.PrintTrace("== CMPEG1AudioES Object Property ==\n");
  g_LogObject.PrintTrace("udwSampleRate = %d\n", udwSampleRate);
  g_LogObject.PrintTrace("udwNumChannel = %d\n", udwNumChannel);
  g_LogObject.PrintTrace("m_isReadMode = %d\n", m_isReadMode);
  g_LogObject.PrintTrace("m_udwByteOfFrame = %d\n", m_udwByteOfFrame);
  g_LogObject.PrintTrace("m_udwSampleOfFrame = %d\n", m_udwSampleOfFrame);
  g_LogObject.PrintTrace("m_udwBitRate = %d\n", m_udwBitRate);
}
