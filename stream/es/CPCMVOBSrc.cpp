/*
 * Cuts a PCM byte stream into DVD audio packets whose header, payload and padding add up to 2034
 * bytes. Read fetches up to 2008 bytes, AlignFrames works out which audio frames begin and end in
 * them, and at the input's end the payload is cut or filled to a frame boundary. MakePESHeader
 * then writes the header from the template built in the constructor, and the finished area goes
 * into the caller's record. The carried frame piece, the frame number, the PTS and the
 * first-packet flag pass from one Read to the next, so packets must be made in stream order by one
 * object.
 */
#include "stream/es/CPCMVOBSrc.h"

#include <cstring>
#include <memory>
#include <new>

#include "stream/CAVStream.h"
#include "stream/areas/CAdjustPluralArea.h"
#include "stream/areas/CAllocArea.h"
#include "stream/areas/CPESArea.h"
#include "stream/es/AudioESStatus.h"
#include "stream/es/AudioPESSteps.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/es/TimeStamp.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::kPTSOnlyPrefix;
using qv::stream::LogError;
using qv::stream::PutTimeStamp;

namespace {

constexpr uint32_t kPCMFrameNumbers = 20;   // audio_frame_number counts modulo this
constexpr uint32_t kPCMNoFrameNumber = 31;  // a packet in which no frame begins
constexpr uint32_t kPCMPointerBase = 4;     // first_access_unit_pointer of a packet that begins with a frame

}  // namespace

CPCMVOBSrc::CPCMVOBSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channels, uint32_t bits,
                       const SPCMVOBParam& param, int32_t* status) {
  g_LogObject.PrintTrace("-- CPCMVOBSrc::Constructor -------------\n");
  m_udwCurrentPTS = param.udwInitialPTS;
  m_udwMaxSampleOfPES = 1004 / channels;
  // Bytes of one sample over all channels, 4 for 16-bit stereo; Read divides by it to count
  // samples.
  m_udwBytePerSample = bits * channels / 8;
  if (rate != 48000) {
    *status = LogError(kErrPCMNot48kHz, "VOB only support 48kHz audio (%d not)\n", rate);
    return;
  }
  if (bits != 16) {
    *status = LogError(kErrPCMNot16Bit, "VOB only support 16bit audio (%d not)\n", bits);
    return;
  }
  // With the control off the byte is 0x80; otherwise X gives the top three bits and Y the low
  // five, so X = 0x40 and Y = 0x05 give 0x45.
  const uint8_t drc =
      param.fudwDynamicRangeCtrl == 0
          ? 0x80
          : static_cast<uint8_t>((param.udwDynamicRangeCtrlX & 0xE0) | (param.udwDynamicRangeCtrlY & 0x1F));
  // Layout: bytes 0 to 8 are the fixed PES header, 9 to 13 the PTS, 14 to 18 stuffing and 19 to 25
  // the private bytes. The length 0x07EC is 2028, a full packet of 26 + 2008 bytes less the first
  // six. MakePESHeader picks bytes by these positions, so both must change together.
  const uint8_t tmpl[26] = {0x00, 0x00, 0x01, 0xBD, 0x07, 0xEC,
                            static_cast<uint8_t>(0x80 | ((param.fudwScramblingControl & 3) << 4) |
                                                 (param.fudwOriginalOrCopy & 1)),
                            0x80, 10, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                            static_cast<uint8_t>(0xA0 | param.ubSubStreamID), 0, 0x00, 0x04,
                            static_cast<uint8_t>((param.fudwEmphasis ? 0x80 : 0) | (param.fudwMute ? 0x40 : 0)),
                            static_cast<uint8_t>((channels - 1) & 0x07), drc};
  std::memcpy(m_regHeader, tmpl, sizeof m_regHeader);
  PutTimeStamp(m_regHeader + 9, kPTSOnlyPrefix, param.udwInitialPTS);
  // Frame duration in 90 kHz ticks: 80 * 90000 / 48000 = 150, with no remainder to build up as
  // drift.
  m_udwPTSOfFrame = samplesPerFrame * 90000 / rate;
  *status = 0;
  Dump();
}

// Splits a payload at frame boundaries and moves the carry state on. The carried piece is the
// number of bytes this payload still owes to a frame begun earlier. With 320-byte frames a first
// payload of 2008 holds 6 whole frames and 88 bytes of a seventh: 7 begin, 6 end, and 232 bytes
// are carried. In the next one those 232 come first, then 5 whole frames and 176 bytes, so 6
// begin, 6 end and 144 are carried.
int32_t CPCMVOBSrc::AlignFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t isEnd, uint32_t* begun,
                                uint32_t* ended, uint32_t* piece, uint32_t* frameNumber, int32_t* alignment) {
  uint32_t P = m_udwByteOfPrevPESFramePiece;
  uint32_t K = m_udwNextFrameNumber;
  g_LogObject.PrintTrace("udwByteOfData -- %d \n", size);
  g_LogObject.PrintTrace("m_udwByteOfPrevPESFramePiece -- %d \n", P);
  // The payload ends before the carried frame does. This is accepted at the input's end only: 100
  // bytes against a piece of 232 give an alignment of +132.
  if (size < P) {
    if (!isEnd) return LogError(kErrPCMIllegalData, "Illeagal Audio-Data(PCM) :%d,%d \n", size, P);
    g_LogObject.PrintTrace("PCM AudioFrame Alignment ++ \n");
    *alignment = static_cast<int32_t>(P - size);  // the last frame is completed with zero bytes
    *ended = 1;
    *begun = 0;
    P = 0;
    K = 0;
    // Clearing the piece keeps a further Read at the end from sending another completing packet.
    m_udwByteOfPrevPESFramePiece = 0;
  } else {
    const uint32_t n = (size - P) / bytesPerFrame;
    const uint32_t r = (size - P) % bytesPerFrame;
    *ended = n + (P > 0 ? 1 : 0);
    if (isEnd) {
      g_LogObject.PrintTrace("PCM AudioFrame Alignment -- \n");
      // Nothing is carried past the end: 1000 bytes with no piece and 320-byte frames keep 3
      // frames, and the alignment is -40.
      m_udwByteOfPrevPESFramePiece = 0;
      *alignment = -static_cast<int32_t>(r);  // the incomplete last frame is cut off
      *begun = n;
    } else {
      m_udwByteOfPrevPESFramePiece = r > 0 ? bytesPerFrame - r : 0;
      *alignment = 0;
      *begun = n + (m_udwByteOfPrevPESFramePiece > 0 ? 1 : 0);
    }
    // The caller gets the number of the first frame beginning here, read before this step; the
    // stored one is for the next packet. With 19 stored and 7 begun it becomes 26 % 20 = 6.
    m_udwNextFrameNumber = (*begun + K) % kPCMFrameNumbers;
  }
  *piece = P;
  *frameNumber = K;
  g_LogObject.PrintTrace("Num of Frame ---\n");
  g_LogObject.PrintTrace("*pudwNumOfFrameTop = %d\n", *begun);
  g_LogObject.PrintTrace("*pudwNumOfFrameBottom = %d\n", *ended);
  g_LogObject.PrintTrace("*pdwAlignmentSize(PCM) = %d\n", *alignment);
  return 0;
}

// Writes one of three header forms: the first packet with a buffer size field, a packet in which
// no frame begins and so without PTS, and the regular one. Each form starts from the same 26 bytes
// of header and padding for a full payload, so the packet's total size stays the same whichever is
// chosen.
void CPCMVOBSrc::MakePESHeader(uint32_t size, uint32_t begun, uint32_t piece, uint32_t frameNumber, bool first,
                               uint8_t* header, uint32_t* headerSize, uint32_t* stuffing) const {
  g_LogObject.PrintTrace("-- MakePESHeader !!-------------\n");
  // Only the fixed part is copied; what follows differs by form, and the flags, header length and
  // packet length are overwritten below.
  std::memcpy(header, m_regHeader, 9);
  uint32_t pos = 9;
  uint32_t S = *stuffing;
  uint32_t T = m_udwByteOfRegStuffing;  // stuffing bytes in the header
  uint32_t R = 4;                       // of which may go into a padding packet
  const bool noFrame = !first && begun == 0;
  if (first) {
    // Flags for a PTS and an extension; the extension's first byte, 0x1E, announces the buffer
    // size field alone.
    header[7] = 0x81;
    PutTimeStamp(header + pos, kPTSOnlyPrefix, m_udwCurrentPTS);
    pos += 5;
    // P-STD buffer: scale 1, 58 x 1024 bytes
    header[pos++] = 0x1E;
    header[pos++] = 0x60;
    header[pos++] = 0x3A;
    T = R = m_udwByteOfTopStuffing;
  } else if (noFrame) {
    // The PTS belongs to the first frame that begins in a packet, so without one there is none to
    // send.
    header[7] = 0x00;
    T = m_udwByteOfRegStuffing - 1;
    S += 6;  // the PTS and one stuffing byte
  } else {
    PutTimeStamp(header + pos, kPTSOnlyPrefix, m_udwCurrentPTS);
    pos += 5;
  }
  // In a regular packet a shortfall of 3 makes 8 stuffing bytes and no padding. A shortfall of
  // 1048 leaves 1 stuffing byte and a padding packet of 1052: 22 header + 960 payload + 1052 =
  // 2034.
  if (S != 0) {
    // Slack that a padding packet could not take (it is 8 bytes at least) stays in the header as stuffing.
    if (T + S < 8 || S + R < kPESMinPadding) {
      T += S;
      S = 0;
    } else {
      T -= R;
      S += R;
    }
  }
  std::memset(header + pos, 0xFF, T);
  pos += T;
  // Counts the bytes after this field up to here, so it must be set before the private bytes,
  // which belong to the packet's data.
  header[8] = static_cast<uint8_t>(pos - 9);
  // Three private bytes follow the pointer, so counted from its last byte the payload starts at 4;
  // a carried piece of 232 gives 236.
  const uint32_t pointer = noFrame ? 0 : piece + kPCMPointerBase;
  header[pos++] = m_regHeader[19];
  header[pos++] = static_cast<uint8_t>(begun);
  header[pos++] = static_cast<uint8_t>(pointer >> 8);
  header[pos++] = static_cast<uint8_t>(pointer);
  // Emphasis and mute come from the template's top two bits; the frame number fills the low five.
  header[pos++] = static_cast<uint8_t>((m_regHeader[23] & 0xC0) | (noFrame ? kPCMNoFrameNumber : frameNumber));
  header[pos++] = m_regHeader[24];
  header[pos++] = m_regHeader[25];
  // The length leaves out the six bytes up to and including itself, and also the padding, which is
  // a packet of its own.
  const uint32_t length = pos + size - 6;
  header[4] = static_cast<uint8_t>(length >> 8);
  header[5] = static_cast<uint8_t>(length);
  *headerSize = pos;
  *stuffing = S;

  qv::stream::TracePrivateStreamHeader(header, pos, 7);
  g_LogObject.PrintTrace("property = 0x%02X\n", header[pos - 3]);
  g_LogObject.PrintTrace("audio_spec = 0x%02X\n", header[pos - 2]);
  g_LogObject.PrintTrace("dynamic_range_ctrl = 0x%02X\n", header[pos - 1]);
}

// Makes at most one packet. A return of 0 with nothing set in the record means that no data was
// there or that nothing is left to send, and isEnd tells these apart.
int32_t CPCMVOBSrc::Read(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                         uint32_t samplesPerFrame) {
  (void)samplesPerFrame;
  g_LogObject.PrintTrace("-- CPCMVOBSrc::Read -------------\n");
  *isEnd = 0;
  CPluralArea* payload = nullptr;
  uint32_t N = 0;
  uint32_t end = 0;
  int32_t status = es->Read(&payload, m_udwByteOfMaxData, &N, &end);
  if (status < 0) return status;
  *isEnd = end;
  if (payload == nullptr || N == 0) {
    delete payload;
    payload = nullptr;
    // Without data before the end the carry state is untouched, so the caller can simply call
    // again.
    if (!end || m_isFirstPES) {
      if (end) g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Do not Alignment (Error?) \n");
      return 0;
    }
    // The input has ended: only a frame begun in the last packet is left to complete.
    if (m_udwByteOfPrevPESFramePiece == 0) return 0;
    // An area of zero bytes gives the alignment below something to extend, so the carried frame is
    // completed by a packet made of fill alone.
    auto* empty = new (std::nothrow) CAllocArea;
    if (!empty) return LogError(kErrPCMAdjustAreaAlloc, "Cannot alloc memory for Adjust-Area \n");
    status = empty->Open(0);
    if (status < 0) {
      delete empty;
      return status;
    }
    payload = empty;
    N = 0;
  }
  // Frees the payload on each early return until another area takes it over.
  std::unique_ptr<CPluralArea> owned(payload);

  uint32_t F = 0, E = 0, P = 0, K = 0;
  int32_t A = 0;
  status = AlignFrames(N, bytesPerFrame, end, &F, &E, &P, &K, &A);
  if (status < 0) return status;
  if (A != 0) {
    g_LogObject.PrintTrace(" dwAlignmentSize(PCM) = %d\n", A);
    int32_t adjustStatus = 0;
    auto* adjusted = new (std::nothrow) CAdjustPluralArea(owned.get(), &adjustStatus);
    if (!adjusted) return LogError(kErrPCMAdjustAreaAlloc, "Cannot alloc memory for Adjust-Area \n");
    if (adjustStatus < 0) {
      delete adjusted;
      return adjustStatus;
    }
    (void)owned.release();
    owned.reset(adjusted);
    status = adjusted->Adjust(A);
    if (status < 0) return status;
    N = static_cast<uint32_t>(static_cast<int32_t>(N) + A);
    g_LogObject.PrintTrace("PCM AudioPES Alignment Done, Size : %d \n", N);
  }
  if (N == 0) return 0;  // the input ended inside the first frame of a packet: nothing whole is left to send

  // The shortfall goes in here and comes back as the size of the padding packet.
  uint32_t S = m_udwByteOfMaxData - N;
  // The longest header is 31 bytes: a first packet with 7 stuffing bytes.
  uint8_t header[48];
  uint32_t H = 0;
  MakePESHeader(N, F, P, K, m_isFirstPES != 0, header, &H, &S);
  m_isFirstPES = 0;

  auto* area = new (std::nothrow) CPESArea;
  if (!area) return LogError(kErrPCMPESAlloc, "Cannot alloc memory for Audio PES\n");
  g_LogObject.PrintTrace("PES data size--- \n");
  g_LogObject.PrintTrace("udwByteOfRead = %d\n", N);
  g_LogObject.PrintTrace("udwByteOfHeader = %d\n", H);
  g_LogObject.PrintTrace("udwByteOfStuffing = %d\n", S);
  status = area->Open(header, H, owned.get(), S);
  if (status < 0) {
    delete area;
    return status;
  }
  (void)owned.release();
  // Counts the payload's samples, those of a carried piece included, so a full stereo packet has
  // 502 whatever frames begin in it.
  const uint32_t samples = N / m_udwBytePerSample;
  (void)pes->Set(area, samples, m_udwCurrentPTS, F);
  g_LogObject.PrintTrace("PES data set ---\n");
  g_LogObject.PrintTrace("Number of Sample = %d\n", samples);
  g_LogObject.PrintTrace("Number of Frame = %d\n", F);
  g_LogObject.PrintTrace("PTS of Top Frame = %d\n", m_udwCurrentPTS);
  // Advances by the frames begun, not by the samples sent, to reach the first frame beginning in
  // the next packet: 7 frames add 1050, and a packet in which none begins adds nothing.
  m_udwCurrentPTS += m_udwPTSOfFrame * F;
  Dump();
  return 0;
}

int32_t CPCMVOBSrc::ReadPES(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                            uint32_t bytesPerFrame, uint32_t samplesPerFrame) {
  (void)mux;  // LPCM has no program-stream form: its stream never asks for one
  return Read(es, pes, isEnd, bytesPerFrame, samplesPerFrame);
}

void CPCMVOBSrc::Dump() const {
  g_LogObject.PrintTrace("== CPCMVOBSrc Object Property ==\n");
  g_LogObject.PrintTrace("m_udwByteOfPrevPESFramePiece = %d\n", m_udwByteOfPrevPESFramePiece);
  g_LogObject.PrintTrace("m_udwNextFrameNumber = %d\n", m_udwNextFrameNumber);
  g_LogObject.PrintTrace("m_udwPTSOfFrame = %d\n", m_udwPTSOfFrame);
  g_LogObject.PrintTrace("m_isFirstPES = %d\n", m_isFirstPES);
  g_LogObject.PrintTrace("m_udwCurrentPTS = %d\n", m_udwCurrentPTS);
  g_LogObject.PrintTrace("m_udwByteOfMaxData = %d\n", m_udwByteOfMaxData);
  g_LogObject.PrintTrace("m_udwMaxSampleOfPES = %d\n", m_udwMaxSampleOfPES);
  g_LogObject.PrintTrace("m_udwByteOfRegStuffing = %d\n", m_udwByteOfRegStuffing);
  g_LogObject.PrintTrace("m_udwByteOfTopStuffing = %d\n", m_udwByteOfTopStuffing);
  g_LogObject.PrintTrace("m_udwBytePerSample = %d\n", m_udwBytePerSample);
}
