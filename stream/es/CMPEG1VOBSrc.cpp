/*
 * Packs whole MPEG audio frames into PES packets, one per call, for DVD packs or for the
 * multiplexer's packs. Both read forms only work out how many payload bytes fit, then share
 * ReadPacket, which reads the frames, builds the header, hands the packet over and moves the clock
 * on. The constructor fixes the stream id and flags in a header template; the current PTS and the
 * first-packet flag are the state that changes from packet to packet. A packet that fails or finds
 * no data leaves both of these as they were.
 */
#include "stream/es/CMPEG1VOBSrc.h"

#include <cstring>
#include <new>

#include "stream/CAVStream.h"
#include "stream/areas/CPESArea.h"
#include "stream/es/AudioESStatus.h"
#include "stream/es/AudioPESSteps.h"
#include "stream/es/AudioFrames.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/es/PSMuxPort.h"
#include "stream/es/TimeStamp.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::CountBegunFrames;
using qv::stream::kPTSOnlyPrefix;
using qv::stream::LogError;
using qv::stream::PutTimeStamp;

CMPEG1VOBSrc::CMPEG1VOBSrc(uint32_t rate, uint32_t samplesPerFrame, const SMPEG1VOBParam& param,
                           qv::stream::PSMuxPort* mux, int32_t* status) {
  uint8_t streamId = 0xC0;
  if (mux) {
    g_LogObject.PrintTrace("-- CMPEG1VOBSrc::Constructor --(for PS)---------\n");
    SPSParams params{};
    *status = mux->GetPSParams(&params);
    // Leaves with the multiplexer's code; the template and the clock are not set up yet, so the
    // object cannot be used.
    if (*status < 0) return;
    streamId = static_cast<uint8_t>(params.udwAudioID);
  } else {
    g_LogObject.PrintTrace("-- CMPEG1VOBSrc::Constructor -------------\n");
  }
  m_udwCurrentPTS = param.udwInitialPTS;
  // The length bytes 0x07EC are 2028, a full 2034-byte packet less its first six bytes;
  // MakePESHeader replaces them with the real length. 0x80 in byte 7 announces a PTS alone, and 5
  // is its size.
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
  // Ticks of the 90 kHz clock per frame: 1152 * 90000 / 48000 = 2160, with no remainder to drift.
  m_udwPTSOfFrame = samplesPerFrame * 90000 / rate;
  *status = 0;
  Dump();
}

int32_t CMPEG1VOBSrc::SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun) {
  if (bytesPerFrame >= 2048 || bytesPerFrame == 0)
    return LogError(kErrMPEG1AudioInvalidBitrate, "Invalid Bitrate(MPEG1-Audio) \n");
  *begun = CountBegunFrames(size, bytesPerFrame, &m_udwByteOfPrevPESFramePiece);
  return 0;
}

// `*stuffing` comes in as the room the payload left unused and goes out as what a separate padding
// packet must fill: 0, or 8 and more.
void CMPEG1VOBSrc::MakePESHeader(uint32_t size, uint8_t* header, uint32_t* headerSize, uint32_t* stuffing) const {
  g_LogObject.PrintTrace("-- MakePESHeader !!-------------\n");
  std::memcpy(header, m_regHeader, 9);
  PutTimeStamp(header + 9, kPTSOnlyPrefix, m_udwCurrentPTS);
  uint32_t H = 14;
  if (m_isFirstPES) {
    // Announces the three extension bytes that only the first packet has. GetHeaderSize counts
    // them by the same flag, so the flag must not change between sizing the payload and this call.
    header[7] |= 0x01;
    // P-STD buffer: scale 0, 32 x 128 bytes
    header[14] = 0x1E;
    header[15] = 0x40;
    header[16] = 0x20;
    // Five PTS bytes plus the three extension bytes.
    header[8] = 8;
    H = 17;
  }
  uint32_t S = *stuffing;
  // Fewer than 8 spare bytes become 0xFF stuffing inside the header. With 672-byte frames a later
  // packet has room for 2020 bytes and takes 2016, so S = 4, H = 18 and the length is 18 + 2016 -
  // 6 = 2028.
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
  // Rounded down to whole frames: 2017 bytes of room and 576-byte frames give a request of 1728.
  const uint32_t request = room / bytesPerFrame * bytesPerFrame;
  CPluralArea* payload = nullptr;
  uint32_t N = 0;
  uint32_t end = 0;
  int32_t status = es->Read(&payload, request, &N, &end);
  if (status < 0) return status;
  *isEnd = end;
  // Nothing was read: success with `pes` unfilled, while `*isEnd` already tells the caller whether
  // the input is over.
  if (payload == nullptr || N == 0) {
    delete payload;
    return 0;
  }
  uint32_t F = 0;
  status = SplitFrames(N, bytesPerFrame, &F);
  if (status < 0) {
    delete payload;
    return status;
  }
  // A short last read only makes this larger; the packet with its padding keeps its size.
  uint32_t S = room - N;
  uint8_t header[32];
  uint32_t H = 0;
  MakePESHeader(N, header, &H, &S);

  // Gets the PTS of the packet's first frame, so the clock may advance only afterwards. From here
  // on the payload is not freed in this method, whatever the result.
  status = qv::stream::HandOverAudioPES(pes, header, H, payload, S, F * samplesPerFrame, F, m_udwCurrentPTS,
                                        kErrMPEG1AudioPESAlloc);
  if (status < 0) return status;
  // Three frames of 2160 ticks move the next packet's PTS on by 6480.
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
  // Signed 64-bit, so a pack too small for its headers gives a negative room instead of wrapping;
  // 14 is the pack header. A 2048-byte pack without system header or map leaves 2017 bytes in the
  // first packet, as in the DVD form.
  const int64_t Q = int64_t{params.uwPackSize} - params.uwSystemHeaderSize - params.uwProgramStreamMapSize -
                    GetHeaderSize() - 14;
  // Room for at least one whole frame is required, which also makes the cast below exact. A frame
  // size of 0 can pass here and is refused in ReadPacket.
  if (Q < int64_t{bytesPerFrame}) return LogError(kErrMPEG1AudioInvalidBitrate, "Invalid Bitrate(MPEG1-Audio) \n");
  return ReadPacket(es, pes, isEnd, static_cast<uint32_t>(Q), bytesPerFrame, samplesPerFrame);
}

int32_t CMPEG1VOBSrc::ReadPES(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                              uint32_t bytesPerFrame, uint32_t samplesPerFrame) {
  if (mux) return ReadForPS(es, pes, isEnd, mux, bytesPerFrame, samplesPerFrame);
  return Read(es, pes, isEnd, bytesPerFrame, samplesPerFrame);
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
