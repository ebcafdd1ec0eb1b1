/*
 * Cuts coded AC-3 bytes into packets without aligning them to frames, and notes in each packet how
 * many frames begin there and where the first one starts. ReadPES picks the DVD or the multiplexer
 * variant, which work out the payload room; ReadPacket then reads, splits, builds the header and
 * hands over. The carried frame piece, the running PTS and the first-packet flag link one packet
 * to the next, so packets must be cut in stream order.
 */
#include "stream/es/CAC3VOBSrc.h"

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

CAC3VOBSrc::CAC3VOBSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channelType, const SAC3VOBParam& param,
                       int32_t* status) {
  g_LogObject.PrintTrace("-- CAC3VOBSrc::Constructor -------------\n");
  m_udwCurrentPTS = param.udwInitialPTS;
  // Byte 6 holds a marker bit, the scrambling control in bits 4 and 5 and the original-or-copy
  // flag in bit 0; the masks keep larger parameters out of the neighbouring bits. The length
  // 0x07EC is 2028, a 2034-byte packet less its first 6 bytes.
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
  // Mode 0 counts as two channels and so passes the channel check of the base; it has to be
  // refused here.
  if (channelType == 0) {
    *status = LogError(kErrAC3DualMono, "VOB doesn't support 1+1 format\n");
    return;
  }
  // 625 * 144 is 90000, the PTS clock, so 1536 samples at 48 kHz last 2880 ticks. Multiplying
  // first avoids a rounded quotient, and the product 138240000 fits 32 bits.
  m_udwPTSOfFrame = samplesPerFrame * 625 * 144 / rate;
  *status = 0;
  Dump();
}

int32_t CAC3VOBSrc::SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun, uint32_t* piece) {
  // At 48 kHz a frame has 4 bytes per kbit/s: 448 gives 1792 and passes, 512 gives 2048 and is
  // refused. The old carry is saved in *piece before the count gets the member to update, because
  // this packet's pointer needs the earlier value.
  if (bytesPerFrame >= 2048 || bytesPerFrame == 0)
    return LogError(kErrAC3InvalidBitrate, "Invalid Bitrate(AC3-Audio) \n");
  *piece = m_udwByteOfPrevPESFramePiece;
  *begun = CountBegunFrames(size, bytesPerFrame, &m_udwByteOfPrevPESFramePiece);
  return 0;
}

void CAC3VOBSrc::MakePESHeader(uint32_t size, uint32_t begun, uint32_t piece, uint8_t* header,
                               uint32_t* headerSize, uint32_t* stuffing, bool forPS) const {
  g_LogObject.PrintTrace(forPS ? "-- MakePESHeader !!-(forAC3_PS)-------\n" : "-- MakePESHeader !!-------------\n");
  std::memcpy(header, m_regHeader, 9);
  uint32_t pos = 9;
  uint32_t S = *stuffing;
  // The first packet has PTS and extension whatever begins in it: 9 + 5 + 4 and 4 private bytes
  // make the 22 of GetHeaderSize.
  if (m_isFirstPES) {
    header[7] = 0x81;
    PutTimeStamp(header + pos, kPTSOnlyPrefix, m_udwCurrentPTS);
    pos += 5;
    // P-STD buffer: scale 1, 58 x 1024 bytes
    const uint8_t ext[4] = {0x1E, 0x60, 0x3A, 0xFF};
    std::memcpy(header + pos, ext, 4);
    pos += 4;
  } else if (begun == 0) {
    // No frame begins here, so there is no PTS to give. One byte stands for its five and the other
    // four join the stuffing, which keeps the header of a full packet at 18 bytes.
    header[7] = 0x00;
    header[pos++] = 0xFF;  // in place of the PTS
    S += 4;
  } else {
    PutTimeStamp(header + pos, kPTSOnlyPrefix, m_udwCurrentPTS);
    pos += 5;
  }
  // Fewer than 8 free bytes are filled inside the header; from 8 on they are left to a padding
  // packet. With a PTS and 2010 of 2016 bytes read, six bytes of 0xFF make the header 24 and the
  // packet still 2034. The header buffer thus needs at most 22 + 7 = 29 bytes.
  if (S != 0 && S < 8) {
    std::memset(header + pos, 0xFF, S);
    pos += S;
    S = 0;
  }
  // The pointer counts from its own last byte, so 1 means the payload opens with a frame and a
  // carried piece of 500 gives 501. Zero says that no frame begins.
  const uint32_t pointer = begun == 0 ? 0 : piece + 1;
  header[pos++] = m_regHeader[14];
  header[pos++] = static_cast<uint8_t>(begun);
  header[pos++] = static_cast<uint8_t>(pointer >> 8);
  header[pos++] = static_cast<uint8_t>(pointer);
  // A first packet without added stuffing has pos 22, which gives 9 in the DVD form and 13 in the
  // multiplexer form.
  header[8] = static_cast<uint8_t>(pos - 9 - (forPS ? 0 : 4));
  const uint32_t length = pos + size - 6;
  header[4] = static_cast<uint8_t>(length >> 8);
  header[5] = static_cast<uint8_t>(length);
  *headerSize = pos;
  *stuffing = S;
  if (forPS) return;

  qv::stream::TracePrivateStreamHeader(header, pos, 4);
}

int32_t CAC3VOBSrc::ReadPacket(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t room,
                               uint32_t bytesPerFrame, uint32_t samplesPerFrame, bool forPS) {
  CPluralArea* payload = nullptr;
  uint32_t N = 0;
  uint32_t end = 0;
  int32_t status = es->Read(&payload, room, &N, &end);
  if (status < 0) return status;
  *isEnd = end;
  // *isEnd is already set, so a read that brings nothing at the end of the input still reports the
  // end.
  if (payload == nullptr || N == 0) {
    delete payload;
    return 0;
  }
  uint32_t F = 0, P = 0;
  status = SplitFrames(N, bytesPerFrame, &F, &P);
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
  // Cleared only once the header is built: the room came from GetHeaderSize, and both must see the
  // same flag for one packet.
  m_isFirstPES = 0;
  status = qv::stream::HandOverAudioPES(pes, header, H, payload, S, F * samplesPerFrame, F, m_udwCurrentPTS,
                                        kErrAC3PESAlloc);
  if (status < 0) return status;
  // The packet carries the PTS of the first frame that begins in it, so the clock moves on
  // afterwards. Two frames begun add 5760; a packet without a new frame adds nothing.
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
  // Signed 64-bit arithmetic lets a pack too small for its headers come out at or below zero
  // instead of wrapping. A 2048-byte pack with no system header or map leaves 2048 - 22 - 14 =
  // 2012 bytes for the first packet, as in the DVD form.
  const int64_t Q = int64_t{params.uwPackSize} - params.uwSystemHeaderSize - params.uwProgramStreamMapSize -
                    GetHeaderSize() - 14;
  if (Q <= 0) return LogError(kErrAC3InvalidBitrate, "Invalid Bitrate(AC3-Audio) \n");
  g_LogObject.PrintTrace("OHide : udwByteOfRequestData = %d\n", static_cast<uint32_t>(Q));
  return ReadPacket(es, pes, isEnd, static_cast<uint32_t>(Q), bytesPerFrame, samplesPerFrame, true);
}

int32_t CAC3VOBSrc::ReadPES(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                            uint32_t bytesPerFrame, uint32_t samplesPerFrame) {
  if (mux) return ReadForPS(es, pes, isEnd, mux, bytesPerFrame, samplesPerFrame);
  return Read(es, pes, isEnd, bytesPerFrame, samplesPerFrame);
}

// After a packet the clock has already moved on, so the PTS traced is that of the next frame to
// begin.
void CAC3VOBSrc::Dump() const {
  g_LogObject.PrintTrace("== CAC3VOBSrc Object Property ==\n");
  g_LogObject.PrintTrace("m_udwByteOfPrevPESFramePiece = %d\n", m_udwByteOfPrevPESFramePiece);
  g_LogObject.PrintTrace("m_udwPTSOfFrame = %d\n", m_udwPTSOfFrame);
  g_LogObject.PrintTrace("m_isFirstPES = %d\n", m_isFirstPES);
  g_LogObject.PrintTrace("m_udwCurrentPTS = %d\n", m_udwCurrentPTS);
}
