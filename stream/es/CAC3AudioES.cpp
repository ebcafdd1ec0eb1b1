#include "stream/es/CAC3AudioES.h"

#include <algorithm>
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

constexpr uint32_t kAC3SamplesPerFrame = 1536;
constexpr uint32_t kAC3FrmsizecodCount = 38;

// Nominal bit rate (kbit/s) per frmsizecod pair, and the 44.1 kHz frame sizes in 16-bit words, which are not a
// multiple of the rate as the 48 and 32 kHz sizes are (2 and 3 words per kbit/s).
constexpr uint16_t kAC3BitRate[kAC3FrmsizecodCount / 2] = {32,  40,  48,  56,  64,  80,  96,  112, 128, 160,
                                                           192, 224, 256, 320, 384, 448, 512, 576, 640};
constexpr uint16_t kAC3Words44k[kAC3FrmsizecodCount] = {
    69,  70,  87,  88,  104, 105, 121, 122, 139, 140, 174, 175, 208, 209, 243,  244,  278,  279,  348,
    349, 417, 418, 487, 488, 557, 558, 696, 697, 835, 836, 975, 976, 1114, 1115, 1253, 1254, 1393, 1394};
constexpr uint32_t kAC3ChannelsOfAcmod[8] = {2, 1, 2, 3, 3, 4, 4, 5};

}  // namespace

// ---- CAC3VOBSrc ------------------------------------------------------------------------------------------------

CAC3VOBSrc::CAC3VOBSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channelType, const SAC3VOBParam& param,
                       int32_t* status) {
  g_LogObject.PrintTrace("-- CAC3VOBSrc::Constructor -------------\n");
  m_udwCurrentPTS = param.udwInitialPTS;
  const uint8_t tmpl[18] = {0x00, 0x00, 0x01, 0xBD, 0x07, 0xEC,
                            static_cast<uint8_t>(0x80 | ((param.fudwScramblingControl & 3) << 4) |
                                                 (param.fudwOriginalOrCopy & 1)),
                            0x80, 5, 0, 0, 0, 0, 0, static_cast<uint8_t>(0x80 | param.ubSubStreamID), 0, 0x00, 0x01};
  std::memcpy(m_regHeader, tmpl, sizeof m_regHeader);
  PutTimeStamp(m_regHeader + 9, kPTSOnlyPrefix, param.udwInitialPTS);
  if (rate != 48000) {
    *status = LogError(kErrAC3Not48kHz, "VOB only support 48kHz audio (%d not)\n", rate);
    return;
  }
  if (channelType == 0) {
    *status = LogError(kErrAC3DualMono, "VOB doesn't support 1+1 format\n");
    return;
  }
  m_udwPTSOfFrame = samplesPerFrame * 625 * 144 / rate;
  *status = 0;
  Dump();
}

int32_t CAC3VOBSrc::SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun, uint32_t* ended,
                                uint32_t* piece) {
  if (bytesPerFrame >= 2048 || bytesPerFrame == 0)
    return LogError(kErrAC3InvalidBitrate, "Invalid Bitrate(AC3-Audio) \n");
  const uint32_t P = m_udwByteOfPrevPESFramePiece;
  *piece = P;
  if (size < P) {
    // Only the input's end leaves less than the rest of a begun frame: nothing begins or ends in this packet.
    m_udwByteOfPrevPESFramePiece = P - size;
    *begun = 0;
    *ended = 0;
    return 0;
  }
  const uint32_t n = (size - P) / bytesPerFrame;
  const uint32_t r = (size - P) % bytesPerFrame;
  *ended = n + (P > 0 ? 1 : 0);
  m_udwByteOfPrevPESFramePiece = r > 0 ? bytesPerFrame - r : 0;
  *begun = n + (m_udwByteOfPrevPESFramePiece > 0 ? 1 : 0);
  return 0;
}

void CAC3VOBSrc::MakePESHeader(uint32_t size, uint32_t begun, uint32_t piece, uint8_t* header,
                               uint32_t* headerSize, uint32_t* stuffing, bool forPS) const {
  g_LogObject.PrintTrace(forPS ? "-- MakePESHeader !!-(forAC3_PS)-------\n" : "-- MakePESHeader !!-------------\n");
  std::memcpy(header, m_regHeader, 9);
  uint32_t pos = 9;
  uint32_t S = *stuffing;
  if (m_isFirstPES) {
    header[7] = 0x81;
    PutTimeStamp(header + pos, kPTSOnlyPrefix, m_udwCurrentPTS);
    pos += 5;
    // P-STD buffer: scale 1, 58 x 1024 bytes
    const uint8_t ext[4] = {0x1E, 0x60, 0x3A, 0xFF};
    std::memcpy(header + pos, ext, 4);
    pos += 4;
  } else if (begun == 0) {
    header[7] = 0x00;
    header[pos++] = 0xFF;  // in place of the PTS
    S += 4;
  } else {
    PutTimeStamp(header + pos, kPTSOnlyPrefix, m_udwCurrentPTS);
    pos += 5;
  }
  if (S != 0 && S < 8) {
    std::memset(header + pos, 0xFF, S);
    pos += S;
    S = 0;
  }
  const uint32_t pointer = begun == 0 ? 0 : piece + 1;
  header[pos++] = m_regHeader[14];
  header[pos++] = static_cast<uint8_t>(begun);
  header[pos++] = static_cast<uint8_t>(pointer >> 8);
  header[pos++] = static_cast<uint8_t>(pointer);
  header[8] = static_cast<uint8_t>(pos - 9 - (forPS ? 0 : 4));
  const uint32_t length = pos + size - 6;
  header[4] = static_cast<uint8_t>(length >> 8);
  header[5] = static_cast<uint8_t>(length);
  *headerSize = pos;
  *stuffing = S;
  if (forPS) return;

  g_LogObject.PrintTrace("const_packer_start_code_prefix = 0x{%02X %02X %02X}\n", header[0], header[1], header[2]);
  g_LogObject.PrintTrace("const_stream_id = 0x%02X\n", header[3]);
  g_LogObject.PrintTrace("const_PES_packer_length = 0x{%02X %02X}\n", header[4], header[5]);
  g_LogObject.PrintTrace("PES_property = 0x{%02X %02X}\n", header[6], header[7]);
  g_LogObject.PrintTrace("PES_header_data_length = %d\n", header[8]);
  uint32_t at = 9;
  if (header[7] & 0x80) {
    g_LogObject.PrintTrace("PTS = 0x{%02X %02X %02X %02X %02X}\n", header[9], header[10], header[11], header[12],
                           header[13]);
    at += 5;
  }
  if (header[7] & 0x01) {
    g_LogObject.PrintTrace("Ext = 0x{%02X %02X %02X}\n", header[at], header[at + 1], header[at + 2]);
    at += 3;
  }
  for (; at < pos - 4; ++at) g_LogObject.PrintTrace("stuffing = 0x%02X\n", header[at]);
  g_LogObject.PrintTrace("sub_stream_id = 0x%02X\n", header[pos - 4]);
  g_LogObject.PrintTrace("number_of_frame_headers = %d\n", header[pos - 3]);
  g_LogObject.PrintTrace("first_access_unit_pointer = 0x{%02X %02X}\n", header[pos - 2], header[pos - 1]);
}

int32_t CAC3VOBSrc::ReadPacket(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t room,
                               uint32_t bytesPerFrame, uint32_t samplesPerFrame, bool forPS) {
  CPluralArea* payload = nullptr;
  uint32_t N = 0;
  uint32_t end = 0;
  int32_t status = es->Read(&payload, room, &N, &end);
  if (status < 0) return status;
  *isEnd = end;
  if (payload == nullptr || N == 0) {
    delete payload;
    return 0;
  }
  uint32_t F = 0, E = 0, P = 0;
  status = SplitFrames(N, bytesPerFrame, &F, &E, &P);
  if (status < 0) {
    delete payload;
    return status;
  }
  uint32_t S = room - N;
  if (forPS) {
    g_LogObject.PrintTrace("OHide : udwByteOfRead = %d\n", N);
    g_LogObject.PrintTrace("OHide : udwByteOfStuffing = %d\n", S);
  }
  uint8_t header[40];
  uint32_t H = 0;
  MakePESHeader(N, F, P, header, &H, &S, forPS);
  m_isFirstPES = 0;

  auto* area = new (std::nothrow) CPESArea;
  if (!area) {
    delete payload;
    return LogError(kErrAC3PESAlloc, "Cannot alloc memory for Audio PES\n");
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
  Dump();
  return 0;
}

int32_t CAC3VOBSrc::Read(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                         uint32_t samplesPerFrame) {
  g_LogObject.PrintTrace("-- CAC3VOBSrc::Read -------------\n");
  *isEnd = 0;
  return ReadPacket(es, pes, isEnd, kVOBPESSize - GetHeaderSize(), bytesPerFrame, samplesPerFrame, false);
}

int32_t CAC3VOBSrc::ReadForPS(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                              uint32_t bytesPerFrame, uint32_t samplesPerFrame) {
  g_LogObject.PrintTrace("-- CAC3VOBSrc::Read -(for PS)----\n");
  *isEnd = 0;
  SPSParams params{};
  const int32_t status = mux->GetPSParams(&params);
  if (status < 0) return status;
  g_LogObject.PrintTrace("OHide : uwSystemHeaderSize = %d\n", params.uwSystemHeaderSize);
  g_LogObject.PrintTrace("OHide : uwProgramStreamMapSize = %d\n", params.uwProgramStreamMapSize);
  g_LogObject.PrintTrace("OHide : uwPackSize = %d\n", params.uwPackSize);
  const int64_t Q = int64_t{params.uwPackSize} - params.uwSystemHeaderSize - params.uwProgramStreamMapSize -
                    GetHeaderSize() - 14;
  if (Q <= 0) return LogError(kErrAC3InvalidBitrate, "Invalid Bitrate(AC3-Audio) \n");
  g_LogObject.PrintTrace("OHide : udwByteOfRequestData = %d\n", static_cast<uint32_t>(Q));
  return ReadPacket(es, pes, isEnd, static_cast<uint32_t>(Q), bytesPerFrame, samplesPerFrame, true);
}

void CAC3VOBSrc::Dump() const {
  g_LogObject.PrintTrace("== CAC3VOBSrc Object Property ==\n");
  g_LogObject.PrintTrace("m_udwByteOfPrevPESFramePiece = %d\n", m_udwByteOfPrevPESFramePiece);
  g_LogObject.PrintTrace("m_udwPTSOfFrame = %d\n", m_udwPTSOfFrame);
  g_LogObject.PrintTrace("m_isFirstPES = %d\n", m_isFirstPES);
  g_LogObject.PrintTrace("m_udwCurrentPTS = %d\n", m_udwCurrentPTS);
}

// ---- CAC3AudioES -----------------------------------------------------------------------------------------------

CAC3AudioES::CAC3AudioES() {
  g_LogObject.PrintTrace("== CAC3AudioES::constructor =================\n");
  SetDefaults();
  m_isReadMode = 0;
}

CAC3AudioES::~CAC3AudioES() {
  g_LogObject.PrintTrace("== CAC3AudioES::destructor =================\n");
  Close();
}

int32_t CAC3AudioES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  g_LogObject.PrintTrace("== CAC3AudioES::Open ================\n");
  const int32_t status = CAudioES::Open(stream, destination);
  if (status < 0) return status;
  DumpProperties();
  return 0;
}

int32_t CAC3AudioES::Close() {
  g_LogObject.PrintTrace("== CAC3AudioES::Close ================\n");
  m_pVOBSrc.reset();
  CAVStream::Close();
  return 0;
}

int32_t CAC3AudioES::Read(CAudioVOB_PES* pes, uint32_t* isEnd) {
  m_isReadingForPS = false;
  return ReadAudio(pes, isEnd, nullptr);
}

int32_t CAC3AudioES::ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) {
  m_isReadingForPS = true;
  return ReadAudio(pes, isEnd, mux);
}

int32_t CAC3AudioES::WriteInfo(uint32_t* frames, uint32_t size[2]) {
  g_LogObject.PrintTrace("== CAC3AudioES::WriteInfo ================\n");
  if (m_isReadMode) return LogError(kErrAC3WriteInfoInReadMode, "AC3ES WriteInfo called in read mode\n");
  const int32_t status = GetStreamSize(size);
  if (status < 0) return status;
  *frames = 0;
  DumpProperties();
  return 0;
}

const CAudioES::ReadTexts& CAC3AudioES::Texts() const {
  static const ReadTexts kReadTexts = {"== CAC3AudioES::Read ================\n", kErrAC3ReadInWriteMode,
                                       "AC3ES Read called in write mode\n", kErrAC3TooSmallStream,
                                       kErrAC3InvalidAudio, 8, true};
  static const ReadTexts kReadTextsPS = {"== CAC3AudioES::Read (for PS)==========\n", kErrAC3ReadInWriteMode,
                                         "AC3ES Read called in write mode\n", kErrAC3TooSmallStream,
                                         kErrAC3InvalidAudio, 8, true};
  return m_isReadingForPS ? kReadTextsPS : kReadTexts;
}

int32_t CAC3AudioES::GetAC3Property(const uint8_t* h, uint32_t size, SAC3Property* out) {
  if (size < 7) return LogError(kErrAC3TooSmallStream, "Too small stream\n");
  out->udwSampleOfFrame = kAC3SamplesPerFrame;
  out->udwBitPerSample = 16;
  if (h[0] != 0x0B || h[1] != 0x77)
    return LogError(kErrAC3Format, "Illegal AC-3 format(0x{%02X, %02X})\n", h[0], h[1]);
  const uint32_t fscod = h[4] >> 6;
  const uint32_t frmsizecod = h[4] & 0x3F;
  if (fscod == 3) return LogError(kErrAC3Fscod, "Illegal fscod (%d)\n", fscod);
  if (frmsizecod >= kAC3FrmsizecodCount)
    return LogError(kErrAC3Frmsizecod, "Illegal frmsizecod (0x%02X)\n", frmsizecod);
  const uint32_t kbps = kAC3BitRate[frmsizecod / 2];
  static constexpr uint32_t kRates[3] = {48000, 44100, 32000};
  out->udwSampleRate = kRates[fscod];
  const uint32_t words = fscod == 0 ? 2 * kbps : fscod == 2 ? 3 * kbps : kAC3Words44k[frmsizecod];
  out->udwByteOfFrame = 2 * words;
  out->udwBitRate = kbps;
  out->udwChannelType = h[6] >> 5;
  out->udwNumChannel = kAC3ChannelsOfAcmod[out->udwChannelType];
  return 0;
}

int32_t CAC3AudioES::GetAC3Property(CPluralArea* header, SAC3Property* out) {
  uint8_t bytes[8] = {};
  uint32_t copied = 0;
  uint32_t count = 0;
  int32_t status = header->Register(&count);
  if (status < 0) return status;
  for (uint32_t i = 0; i < count && copied < sizeof bytes; ++i) {
    uint8_t* data = nullptr;
    uint32_t size = 0;
    status = header->Index(i, &data, &size);
    if (status < 0) return status;
    const uint32_t take = std::min<uint32_t>(size, sizeof bytes - copied);
    if (take > 0) std::memcpy(bytes + copied, data, take);
    copied += take;
  }
  return GetAC3Property(bytes, copied, out);
}

int32_t CAC3AudioES::ParseHeader(const uint8_t* header, uint32_t size) {
  g_LogObject.PrintTrace("SHide : GetAC3Property\n");
  SAC3Property p;
  const int32_t status = GetAC3Property(header, size, &p);
  if (status < 0) return status;
  udwSampleRate = p.udwSampleRate;
  udwNumChannel = p.udwNumChannel;
  udwBitPerSample = p.udwBitPerSample;
  m_udwChannelType = p.udwChannelType;
  m_udwByteOfFrame = p.udwByteOfFrame;
  m_udwSampleOfFrame = p.udwSampleOfFrame;
  m_udwBitRate = p.udwBitRate;
  return 0;
}

int32_t CAC3AudioES::CreatePacker() {
  if (m_isReadingForPS) g_LogObject.PrintTrace("SHide : m_pVOBSrc = NULL\n");
  int32_t status = 0;
  std::unique_ptr<CAC3VOBSrc> packer(
      new (std::nothrow) CAC3VOBSrc(udwSampleRate, m_udwSampleOfFrame, m_udwChannelType, m_VOBParam, &status));
  if (!packer) return LogError(kErrAC3VOBSrcAlloc, "Cannot alloc memory for VOB Src Obj.\n");
  if (status < 0) return status;
  m_pVOBSrc = std::move(packer);
  return 0;
}

int32_t CAC3AudioES::PackerRead(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) {
  if (mux) return m_pVOBSrc->ReadForPS(this, pes, isEnd, mux, m_udwByteOfFrame, m_udwSampleOfFrame);
  return m_pVOBSrc->Read(this, pes, isEnd, m_udwByteOfFrame, m_udwSampleOfFrame);
}

void CAC3AudioES::DumpProperties() const {
  g_LogObject.PrintTrace("== CAC3AudioES Object Property ==\n");
  g_LogObject.PrintTrace("udwSampleRate = %d\n", udwSampleRate);
  g_LogObject.PrintTrace("udwNumChannel = %d\n", udwNumChannel);
  g_LogObject.PrintTrace("udwBitPerSample = %d\n", udwBitPerSample);
  g_LogObject.PrintTrace("m_isReadMode = %d\n", m_isReadMode);
  g_LogObject.PrintTrace("m_udwChannelType = %d\n", m_udwChannelType);
  g_LogObject.PrintTrace("m_udwByteOfFrame = %d\n", m_udwByteOfFrame);
  g_LogObject.PrintTrace("m_udwSampleOfFrame = %d\n", m_udwSampleOfFrame);
  g_LogObject.PrintTrace("m_udwBitRate = %d\n", m_udwBitRate);
}
