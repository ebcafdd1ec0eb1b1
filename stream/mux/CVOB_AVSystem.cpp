/*
 * Interleaves two streams by asking for them: MakeRequest runs a simulated clock and video buffer
 * forward until one stream is due, and the caller answers with the matching Write, which writes
 * its pack and calls MakeRequest again. Where a VOBU begins, Write first calls
 * WriteNavigationPack, which writes the new NV_PCK and then has RecordVOBU store the finished VOBU
 * and reset the counters. The methods share m_SCR, which moves one step per pack header, and
 * m_udwVOBUPacks, the offset of the next pack from its NV_PCK. PTMs are computed from frame
 * counts, so the counts must be updated before a time is taken.
 */
#include "stream/mux/CVOB_AVSystem.h"

#include <algorithm>
#include <cstring>

#include "QvOutput.h"
#include "stream/areas/CPESArea.h"
#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kDefaultStartPTM = 17162;
constexpr uint32_t kNoAudioPrecedeTime = 5760;
// One pack lasts 2048 * 90000 / 1260000 = 146.2857 ticks of 90 kHz. kDeltaSCR holds the 146, this
// the 85 whole steps of 1/300 tick in the rest (0.2857 * 300 = 85.714), and kFractionStep the
// remaining 0.714 as 900000 / 1260000.
constexpr uint32_t kExtensionStep = 85;
constexpr uint32_t kFractionStep = 900000;

void PutU32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 24);
  p[1] = static_cast<uint8_t>(v >> 16);
  p[2] = static_cast<uint8_t>(v >> 8);
  p[3] = static_cast<uint8_t>(v);
}

void PutU16(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v >> 8);
  p[1] = static_cast<uint8_t>(v);
}

// Two decimal digits in one byte, 59 giving 0x59; v must stay below 100 for the upper half to be a
// digit.
uint8_t BCD(uint32_t v) { return static_cast<uint8_t>((v / 10) << 4 | (v % 10)); }

}  // namespace

// Rounds the pack overhead up, so a borderline pair is refused. 8000000 + 448000 bits are 1056000
// bytes a second, 1067995 once packed and 1073115 with navigation, which fits in 1260000.
bool CVOB_AVSystem::CarriesRates(uint32_t videoBitRate, uint32_t audioBitRate) {
  constexpr uint64_t kPayloadPerPack = 2048 - 14 - 9;
  constexpr uint64_t kNavigationBytesPerSecond = 2048 * 5 / 2;  // a navigation pack every 0.4 s at most
  const uint64_t streamBytes = (uint64_t{videoBitRate} + audioBitRate) / 8;
  const uint64_t packBytes = (streamBytes * 2048 + kPayloadPerPack - 1) / kPayloadPerPack;
  return packBytes + kNavigationBytesPerSecond <= kMuxRateByteps;
}

// Must come before Open, which replaces the 0xFFFFFFFF entries of this copy with defaults.
int32_t CVOB_AVSystem::SetVOBParams(const SPSParams* params) {
  m_Params = *params;
  TraceSPSParams(m_Params);
  return 0;
}

int32_t CVOB_AVSystem::Open(CStream* target, CVOBUList* list, uint16_t* request,
                            qv::stream::OutputRequestQueue* queue) {
  int32_t status = CAVStream::Open(target, queue);
  if (status < 0) return status;
  m_isOpen = true;

  m_hasVideo = m_Params.fuwOutFormat & kQvOutVideoES;
  m_hasAudio = m_Params.fuwOutFormat & kQvOutAudioBits;
  // The time line runs in video frames even without video (audio-only VOBUs), and the audio clock divides by
  // the sampling rate: refuse what would divide by zero.
  if (!list) {
    status = LogError(kErrVOBUListAddEmpty, "VOBU list is empty (Open)\n");
  } else if ((!m_hasVideo && !m_hasAudio) || m_Params.dbFrameRate == 0 ||
             (m_hasAudio && m_Params.dbSamplingRate == 0)) {
    status = LogError(kErrVOBIllegalOutFormat, "Illegal OutFormat\n");
  }
  // The base stream is already open here, so a refusal has to undo that. m_isOpen is cleared as
  // well, or a later Close would record into a list that may be null.
  if (status < 0) {
    m_isOpen = false;
    CAVStream::Close();
    return status;
  }
  m_pList = list;

  const uint32_t audioRate = m_Params.udwAudioBitRate;
  // The play time of one 2048-byte pack of audio in 90 kHz ticks: 1474560000 is 2048 * 8 * 90000.
  // MakeRequest asks for audio once its PTS is less than this far ahead of the clock.
  udwPrecedeAudioTime = audioRate == 0 ? kNoAudioPrecedeTime : 1474560000u / audioRate;
  {
    const uint32_t v = m_Params.udwVideoBitRate;
    g_LogObject.PrintTrace("udwMuxRateBps %d A %d V %d : Delta %d\n", kMuxRateByteps, audioRate, v, kDeltaSCR);
  }
  // Slower audio gets three more pack times of lead: 448000 bit/s gives 3291 + 3 * 147 = 3732
  // ticks.
  if (audioRate < 768000) udwPrecedeAudioTime += 3 * (kDeltaSCR + 1);
  g_LogObject.PrintTrace("udwPrecedeAudioTime : %d\n", udwPrecedeAudioTime);

  m_SCR = qv::stream::SCRClock{};
  m_SCR.fractionBase = kMuxRateByteps;
  m_SCR.udwDeltaSCR = kDeltaSCR;
  m_SCR.extensionStep = kExtensionStep;
  m_SCR.fractionStep = kFractionStep;

  if (m_Params.udwStartPTM == 0xFFFFFFFF) m_Params.udwStartPTM = kDefaultStartPTM;
  if (m_Params.udwVOBID == 0xFFFFFFFF) m_Params.udwVOBID = 1;
  if (m_Params.udwCELLID == 0xFFFFFFFF) m_Params.udwCELLID = 1;
  m_udwStartPTM = m_Params.udwStartPTM;
  m_udwFirstVideoDTS = m_udwStartPTM - FrameTime();  // 32-bit: wraps as the start PTM arithmetic always has
  m_udwVOBID = m_Params.udwVOBID;
  m_udwCELLID = m_Params.udwCELLID;
  m_udwVOBUStartPTM = m_udwStartPTM;
  // An absent stream has ended before it began.
  m_isVideoActive = m_hasVideo ? 1 : 0;
  m_isAudioActive = m_hasAudio ? 1 : 0;
  // Frames in the VOBU start at one second's worth, so that the first GOP opens a VOBU at once.
  m_udwVOBUFrames = m_Params.dbFrameRate / 10000;
  // A starting value in frames; RecordVOBU raises it to the longest video VOBU seen. It sets the
  // length of audio-only VOBUs and the padding of a short last video VOBU.
  m_udwVOBULength = 12;
  m_udwNVPackAddress = m_udwTotalVideoFrames = m_udwCellVirtualFrames = m_udwTotalAudioSamples = 0;
  m_udwVOBUSeqEndPTM = m_udwVOBUPacks = m_udwRefCount = m_udwA_SYNCA = m_udwVOBUAudioSamples = 0;
  std::fill(std::begin(m_udwRefEnd), std::end(m_udwRefEnd), 0u);
  m_isSeqEnd = 0;
  m_udwNextNV_SCR = m_isGOPEnd = m_udwPrevPicturePacks = m_udwPrevVOBUPacks = 0;
  m_isAudioOnlyVOBU = false;
  m_uwHistoryCount = 0;
  m_udwUsedVideoBuffer = m_udwFramesTakenOut = 0;
  std::fill(std::begin(m_VideoSizeArray), std::end(m_VideoSizeArray), 0u);
  m_uwReadIndex = m_uwWriteIndex = 0;
  m_dwFramesInBuffer = 0;
  m_uwStatus = 0;
  fdwRequest = kVOBRequestNone;

  // With video present the first request is for video: at SCR 0 the clock is too early for audio
  // and the buffer is empty.
  status = MakeRequest(request, 0);
  if (status < 0) {
    m_isOpen = false;
    CAVStream::Close();
  }
  return status;
}

void CVOB_AVSystem::Close() {
  // Makes a second call, such as the destructor's after an explicit Close, do nothing.
  if (!m_isOpen) return;
  m_isOpen = false;
  // The same two steps as before an NV_PCK: RecordVOBU subtracts the packs again to find the
  // VOBU's address and takes m_udwVOBUStartPTM as its end.
  m_udwNVPackAddress += m_udwVOBUPacks;
  m_udwVOBUStartPTM = CalcPTM();
  if (RecordVOBU() < 0) g_LogObject.PrintError("Can't NV Packet Info Update.\n");
  // Has to precede CAVStream::Close, since the batch writes through this stream.
  if (m_Batch.Flush(this) < 0) g_LogObject.PrintError("Can't write the last packs.\n");
  const uint32_t endPTM = CalcPTM();
  (void)m_pList->SetVOBStartPTM(m_udwStartPTM);
  (void)m_pList->SetVOB_V_E_PTM(endPTM);
  CAVStream::Close();
}

// dbFrameRate is in 1/10000 frames a second, so 250000 gives 3600 ticks of 90 kHz and 299700 gives
// 3003, the fraction dropped.
uint32_t CVOB_AVSystem::FrameTime() const { return static_cast<uint32_t>(900000000ull / m_Params.dbFrameRate); }

// The presentation time after all frames so far, virtual ones included: 100 real and 5 virtual
// frames of 3003 ticks from 17162 give 332477. After a sequence end it also stores the time
// without the virtual frames, here 317462, so it must run before RecordVOBU, which reads and
// clears that value.
uint32_t CVOB_AVSystem::CalcPTM() {
  const uint64_t frameTime = FrameTime();
  if (m_isSeqEnd) m_udwVOBUSeqEndPTM = static_cast<uint32_t>(m_udwTotalVideoFrames * frameTime + m_udwStartPTM);
  g_LogObject.PrintTrace("Video CELL Virtual Frame %d\n", m_udwCellVirtualFrames);
  return static_cast<uint32_t>((uint64_t{m_udwTotalVideoFrames} + m_udwCellVirtualFrames) * frameTime +
                               m_udwStartPTM);
}

// Multiplies before dividing, so the fraction of a tick is lost once and not per frame: 1000
// frames at 299700 give 3003003, against 3003000 from whole frame times.
uint32_t CVOB_AVSystem::NextNVSCR() const {
  return static_cast<uint32_t>((uint64_t{m_udwTotalVideoFrames} + m_udwCellVirtualFrames) * 900000000ull /
                               m_Params.dbFrameRate);
}

int32_t CVOB_AVSystem::MakeRequest(uint16_t* request, uint16_t code) {
  if (code == 10) {
    m_isVideoActive = 0;
    g_LogObject.PrintTrace("Found Video End! (In MakeRequest()) \n");
  } else if (code == 20) {
    m_isAudioActive = 0;
    g_LogObject.PrintTrace("Found Audio End! (In MakeRequest()) \n");
  }
  // 64 bits are needed: samples * 90000 passes 32 bits after 47721 samples, about a second at 48
  // kHz.
  const uint64_t audioPTS =
      m_hasAudio ? uint64_t{m_udwTotalAudioSamples} * 90000 / m_Params.dbSamplingRate + m_udwStartPTM : 0;
  const uint32_t frameTime = FrameTime();

  if (!m_isVideoActive && !m_isAudioActive) {
    fdwRequest = kVOBRequestEnd;
    g_LogObject.PrintTrace("Audio/Video stream end\n");
    // The caller waits for the output to drain once the end is asked for: nothing may stay gathered.
    if (int32_t status = m_Batch.Flush(this); status < 0) {
      *request = fdwRequest;
      return LogError(status, "Can't write the last packs.\n");
    }
  } else {
    fdwRequest = kVOBRequestNone;
    // Each pass tries audio, then video, and otherwise lets one pack time go by. Audio comes first
    // because its lead over the clock is short, while video can be sent far ahead as long as the
    // buffer has room.
    for (;;) {
      if (m_isAudioActive) {
        // While m_isGOPEnd is set no video is asked for, so the packs up to the next NV_PCK go to
        // audio. Within two pack times of the due SCR the flag drops, and the same pass may ask
        // for the video that opens the VOBU. Once the video is over, the dropped flag lets an
        // audio packet open it instead.
        if (m_isGOPEnd && uint64_t{m_SCR.udwCurrentSCR} + 2 * kDeltaSCR > m_udwNextNV_SCR) {
          m_isGOPEnd = 0;  // the next VOBU is due: this pass leaves the audio alone
        } else if (m_SCR.udwCurrentSCR > 2 * kDeltaSCR &&
                   audioPTS < uint64_t{udwPrecedeAudioTime} + m_SCR.udwCurrentSCR) {
          fdwRequest = kVOBRequestAudio;
          g_LogObject.PrintTrace("Audio PES Request. (VOB_AVSysytem) \n");
          break;
        }
      } else {
        // With no audio left to fill the gap, video need not wait: WriteNavigationPack moves the
        // clock forward to the due SCR.
        m_isGOPEnd = 0;
      }
      if (m_isVideoActive) {
        // Frame k leaves the buffer at its decoding time, 32-bit like the clock it is compared with.
        if (m_SCR.udwCurrentSCR > m_udwFramesTakenOut * frameTime + m_udwFirstVideoDTS) {
          // A frame is due for decoding but the model holds none. *request keeps its old value on
          // this return.
          if (m_dwFramesInBuffer < 1)
            return LogError(kErrVOBBufferUnderflow, "Broken Video-Buffer!(Buffer Underflow) \n");
          --m_dwFramesInBuffer;
          m_udwUsedVideoBuffer -= m_VideoSizeArray[m_uwReadIndex];
          ++m_udwFramesTakenOut;
          m_uwReadIndex = static_cast<uint16_t>((m_uwReadIndex + 1) % kSizeRingEntries);
        }
        // The margin of 4050 bytes is two pack payloads, so video is asked for only while the
        // modelled fill is below 237568 - 4050 = 233518.
        if (!m_isGOPEnd && m_udwUsedVideoBuffer + kVideoBufferMargin < kVideoBufferLimit) {
          fdwRequest = kVOBRequestVideo;
          g_LogObject.PrintTrace("Video PES Request. (VOB_AVSysytem) \n");
          break;
        }
      }
      m_SCR.Advance();  // a VOB has no padding packs: idle time only moves the clock
    }
  }
  *request = fdwRequest;
  g_LogObject.PrintTrace("MHide : MakeRequeset fdwRequest = %d\n", fdwRequest);
  return 0;
}

// The header takes the SCR before the clock advances, so afterwards m_SCR already holds the time
// of the next pack.
int32_t CVOB_AVSystem::WritePackHeader(const char* failText) {
  uint8_t h[qv::stream::kPackHeaderSize];
  qv::stream::MakePackHeader(m_SCR, kProgramMuxRate, h);
  const int32_t status = m_Batch.Append(this, h, sizeof h, kErrVOBPackHeaderAlloc, failText);
  if (status < 0) return status;
  m_SCR.Advance();
  return 0;
}

// Takes the area over whatever the result: the callers return a failure from here without deleting
// it, unlike their earlier failures.
int32_t CVOB_AVSystem::WritePacketArea(CPluralArea* area, const char* failText) {
  if (m_Batch.IsOn()) return m_Batch.AppendArea(this, area, kErrVOBPackHeaderAlloc, failText);
  const int32_t status = CAVStream::Write(area, 0);
  if (status < 0) {
    delete area;  // a failing write leaves the area with us
    return LogError(status, failText);
  }
  return 0;
}

// Counts a whole 25 or 30 frames a second even when the exact rate is 29.97: 1000 frames at 299700
// are 33 s and 10 frames, giving the bytes 00 00 33 D0. The frame digits never pass 29, which
// leaves the top two bits of the last byte free for the rate flag.
void CVOB_AVSystem::MakeElapsedTime(uint8_t out[4]) const {
  const uint32_t frames = m_udwTotalVideoFrames + m_udwCellVirtualFrames;
  const bool pal = m_Params.dbFrameRate == 250000;
  const uint32_t fps = pal ? 25 : 30;
  const uint32_t seconds = frames / fps;
  out[0] = BCD(seconds / 3600 % 60);
  out[1] = BCD(seconds / 60 % 60);
  out[2] = BCD(seconds % 60);
  out[3] = static_cast<uint8_t>(BCD(frames % fps) | (pal ? 0x40 : 0xC0));
}

// Fields not set here stay zero. The length field counts only the bytes after it, 986 - 6 = 980.
// The pack address and start PTM must already be those of the new VOBU.
void CVOB_AVSystem::BuildPCI(uint8_t* p) const {
  std::memset(p, 0, kPCISize);
  p[2] = 0x01;
  p[3] = 0xBF;
  PutU16(p + 4, kPCISize - 6);
  p[6] = 0x00;  // sub-stream: PCI
  uint8_t* gi = p + 7;
  PutU32(gi + 0, m_udwNVPackAddress);  // nv_pck_lbn
  PutU32(gi + 12, m_udwVOBUStartPTM);  // vobu_s_ptm; the end times come with the write-back
  MakeElapsedTime(gi + 24);            // e_eltm
}

// Runs after WritePackHeader has advanced the clock, which is why the SCR comes from
// m_SCR.previous and not from udwCurrentSCR.
void CVOB_AVSystem::BuildDSI(uint8_t* p) const {
  std::memset(p, 0, kDSISize);
  p[2] = 0x01;
  p[3] = 0xBF;
  PutU16(p + 4, kDSISize - 6);
  p[6] = 0x01;  // sub-stream: DSI
  uint8_t* gi = p + 7;
  PutU32(gi + 0, m_SCR.previous);      // nv_pck_scr: this pack's own SCR base
  PutU32(gi + 4, m_udwNVPackAddress);  // nv_pck_lbn
  PutU16(gi + 24, m_udwVOBID);         // vobu_vob_idn
  gi[27] = static_cast<uint8_t>(m_udwCELLID);
  MakeElapsedTime(gi + 28);            // c_eltm
  uint8_t* pbi = gi + 32;
  PutU32(pbi + 12, m_udwStartPTM);     // vob_v_s_ptm
}

int32_t CVOB_AVSystem::WriteNavigationPack(bool align) {
  if (align) {
    const uint32_t scr = m_SCR.udwCurrentSCR, due = m_udwNextNV_SCR;
    g_LogObject.PrintTrace("Origin SCR %d,  ", scr);
    g_LogObject.PrintTrace("Adjusted SCR %d\n", due);
    // A clock already at the due SCR is aligned (the first NV_PCK: both are 0); only a clock past it is refused.
    if (due >= scr) {
      // The clock only ever jumps forward here. Its sub-tick parts are cleared because the due
      // time is a whole number of ticks.
      m_SCR.udwCurrentSCR = due;
      m_SCR.extension = 0;
      m_SCR.fraction = 0;
      g_LogObject.PrintTrace("==== Execute Adjust-SCR ===== \n");
    } else {
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Origin SCR : %d, Delta SCR : %d, Adjusted SCR: %d\n", scr, kDeltaSCR, due);
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning(" (Origin SCR - Delta SCR) > (Adjusted SCR) \n");
      m_uwStatus |= kVOBStatusSCRAlignRefused;
      g_LogObject.PrintTrace(m_isVideoActive ? "==== Keep CurrentSCR, Video Exist : TRUE \n"
                                             : "==== Keep CurrentSCR, Video Exist : FALSE \n");
    }
  }
  // Saved before the pack header advances the clock; BuildDSI needs it.
  m_SCR.previous = m_SCR.udwCurrentSCR;
  // Moves the address from the last NV_PCK to this one: after a first VOBU of 200 packs it goes
  // from 0 to 200. Both this and the PTM must be set before the packets are built and the old VOBU
  // is recorded.
  m_udwNVPackAddress += m_udwVOBUPacks;
  m_udwVOBUStartPTM = CalcPTM();

  // The pack comes out full without padding: 14 bytes of pack header, 24 of system header, 986 of
  // PCI and 1024 of DSI make 2048.
  int32_t status = WritePackHeader("Can't write NV PackHeader.\n");
  if (status < 0) return status;
  static constexpr uint8_t kSystemHeaderHead[9] = {0x00, 0x00, 0x01, 0xBB, 0x00, 0x12, 0x80, 0xC4, 0xE1};
  uint8_t sh[kSystemHeaderSize];
  std::memcpy(sh, kSystemHeaderHead, sizeof kSystemHeaderHead);
  // The one byte of the system header that depends on the parameters; the others are fixed.
  sh[9] = static_cast<uint8_t>(m_Params.udwAudioBound << 2);
  sh[10] = 0xE1;
  sh[11] = 0x7F;
  static constexpr uint8_t kBounds[12] = {0xB9, 0xE0, 0xE8, 0xB8, 0xC0, 0x20, 0xBD, 0xE0, 0x3A, 0xBF, 0xE0, 0x02};
  std::memcpy(sh + 12, kBounds, sizeof kBounds);
  status = m_Batch.Append(this, sh, sizeof sh, kErrVOBSystemHeaderAlloc, "Can't write NV SystemHeader.\n");
  if (status < 0) return status;
  // Sized for the larger of the two packets. BuildDSI clears all of it first, so nothing of the
  // PCI is left in the DSI.
  uint8_t packet[kDSISize];
  BuildPCI(packet);
  status = m_Batch.Append(this, packet, kPCISize, kErrVOBPCIAlloc, "Can't write NV PCI.\n");
  if (status < 0) return status;
  BuildDSI(packet);
  status = m_Batch.Append(this, packet, kDSISize, kErrVOBDSIAlloc, "Can't write NV DSI.\n");
  if (status < 0) return status;
  // Comes last because the new NV_PCK still needs the old VOBU's pack count, which this resets.
  status = RecordVOBU();
  if (status < 0) return LogError(status, "Can't NV Packet Info Update.\n");
  return 0;
}

// Stores the VOBU that has just ended and prepares the counters for the next. The caller must
// already have added m_udwVOBUPacks to the address and set m_udwVOBUStartPTM to the new start.
int32_t CVOB_AVSystem::RecordVOBU() {
  // Zero only ahead of the first NV_PCK, when no VOBU has ended. The frame count that Open presets
  // is therefore dropped below and never recorded.
  if (m_udwVOBUPacks > 0) {
    SVOBUInfo info{};
    info.udwNV_PCKAddress = m_udwNVPackAddress - m_udwVOBUPacks;
    info.udwEndPTM = m_udwVOBUStartPTM;
    info.udwSeqEndPTM = m_udwVOBUSeqEndPTM;
    // The offset of the last pack from the NV_PCK: 200 packs give 199.
    info.uwVOBU_EA = static_cast<uint16_t>(m_udwVOBUPacks - 1);
    info.uw1stRefEA = static_cast<uint16_t>(m_udwRefEnd[0]);
    info.uw2ndRefEA = static_cast<uint16_t>(m_udwRefEnd[1]);
    info.uw3rdRefEA = static_cast<uint16_t>(m_udwRefEnd[2]);
    info.uwA_SYNCA = static_cast<uint16_t>(m_udwA_SYNCA);
    info.isVideo = m_udwVOBUFrames > 0 ? 1 : 0;
    const int32_t status = m_pList->Add(info);
    if (status < 0) return status;
    if (m_isVideoActive && m_udwVOBUFrames > m_udwVOBULength) {
      m_udwVOBULength = m_udwVOBUFrames;
      g_LogObject.PrintTrace("Set VOBU virtual VOBU %d\n", m_udwVOBULength);
    }
  }
  // Kept because the audio history still holds pack offsets counted in the VOBU that has just
  // ended.
  m_udwPrevVOBUPacks = m_udwVOBUPacks;
  m_udwVOBUPacks = 0;
  m_udwRefCount = 0;
  std::fill(std::begin(m_udwRefEnd), std::end(m_udwRefEnd), 0u);
  m_udwA_SYNCA = 0;

  // The audio has ended inside this VOBU: its sync can only point back into the packs already written.
  if (m_hasAudio && !m_isAudioActive &&
      uint64_t{m_udwTotalAudioSamples} * 90000 / m_Params.dbSamplingRate + m_udwStartPTM >= m_udwVOBUStartPTM &&
      m_uwHistoryCount > 0) {
    const uint32_t d = m_Params.udwPlayTimeOf1AudioFrame, s = m_udwVOBUStartPTM;
    const AudioHistory* found = nullptr;
    // Newest first, so the latest packet that can hold the first audio frame of this VOBU wins;
    // the audio Write makes the same test.
    for (uint16_t i = 0; i < m_uwHistoryCount && !found; ++i)
      if (m_History[i].pts - d < s) found = &m_History[i];
    if (!found) {
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Not Found A_SYNCA! \n ");
      found = &m_History[m_uwHistoryCount - 1];
    }
    // The distance back from the new NV_PCK, with 0x8000 marking the backward direction: audio at
    // offset 195 of a 200-pack VOBU gives 5 + 0x8000 = 0x8005.
    m_udwA_SYNCA = (m_udwPrevVOBUPacks - found->pack) + 0x8000;
  }

  m_udwVOBUFrames = 0;
  m_udwVOBUAudioSamples = 0;
  m_isSeqEnd = 0;
  m_udwVOBUSeqEndPTM = 0;
  // Because the NV_PCK is offset 0, the first stream pack gets offset 1, and an A_SYNCA or
  // reference end of 0 can mean none.
  m_udwVOBUPacks = 1;  // the NV_PCK
  return 0;
}

int32_t CVOB_AVSystem::Write(CVideoVOB_PES* pes, int32_t isEnd, uint16_t* request) {
  if (fdwRequest != kVOBRequestVideo) return LogError(kErrVOBVideoRequest, "Don't match video Request.\n");
  CPESArea* area = nullptr;
  (void)pes->GetPESArea(&area);
  // An empty packet without the end flag changes nothing: the video request stands and the caller
  // may offer data again.
  if (!area) {
    if (isEnd != 1) return 0;
    m_isVideoActive = 0;
    g_LogObject.PrintTrace("Found Video End! (In Write(CVideoVOB_PES)) \n");
    return MakeRequest(request, 0);
  }
  uint32_t frames = 0, attribute = 0;
  (void)pes->GetFrameCount(&frames);
  (void)pes->GetAttribute(&attribute);
  pes->Set(nullptr, 0, 0);  // the area is ours from here on
  int32_t status = 0;

  if (attribute & kVideoAttrGOPStart) {
    const uint32_t tenths = m_udwVOBUFrames * 100000, limit = 4 * m_Params.dbFrameRate;
    g_LogObject.PrintTrace("QVX Video Write Check!  %d < %d ? \n ", tenths, limit);
    g_LogObject.PrintTrace("QVX VOBU.dwVideoTotalFrame:  %d \n ", m_udwVOBUFrames);
    // At 250000 the limit is 1000000, reached with 10 frames; at 299700 it is 1198800, reached
    // with 12. The preset count from Open passes this, so the first GOP gets its NV_PCK.
    if (uint64_t{m_udwVOBUFrames} * 100000 < uint64_t{limit}) {
      // Shorter than 0.4 s: the GOP joins the current VOBU.
      g_LogObject.PrintWarning("! Warning : ");
      g_LogObject.PrintWarning("Not Write NV_PCK! \n ");
    } else {
      status = WriteNavigationPack();
      if (status < 0) {
        delete area;
        return status;
      }
    }
  }
  const uint32_t refs = (attribute & kVideoAttrRefEnd3)   ? 3
                        : (attribute & kVideoAttrRefEnd2) ? 2
                        : (attribute & kVideoAttrRefEnd)  ? 1
                                                          : 0;
  // Stores the offset of the pack about to be written, so it must follow the navigation pack,
  // which resets these entries. A packet that ends two reference pictures enters the same offset
  // twice; beyond three, ends are ignored.
  for (uint32_t i = 0; i < refs && m_udwRefCount < 3; ++i) m_udwRefEnd[m_udwRefCount++] = m_udwVOBUPacks;
  // Makes the next CalcPTM store the sequence end time for this VOBU.
  if (attribute & kVideoAttrEndOfData) m_isSeqEnd = 1;

  status = WritePackHeader("Can't write video PackHeader.\n");
  if (status < 0) {
    delete area;
    return status;
  }
  status = WritePacketArea(area, "Can't write video packet data.\n");
  if (status < 0) return status;
  // Charges a full payload whatever the packet holds; the ring sizes below use the same unit, so a
  // frame frees what its packs were charged.
  m_udwUsedVideoBuffer += kVideoBytesPerPack;
  ++m_udwVOBUPacks;
  ++m_udwPrevPicturePacks;
  g_LogObject.PrintTrace("[Buff]Used Video Buffer Size :%d \n", m_udwUsedVideoBuffer);

  g_LogObject.PrintTrace("Video Frame Count %d\n", frames);
  m_udwTotalVideoFrames += frames;
  m_udwVOBUFrames += frames;
  // If three packs without a frame count came before and this one counts two frames, the first
  // entry is 4 * 2025 = 8100 and the second 0.
  for (uint32_t i = 0; i < frames; ++i) {
    if (m_dwFramesInBuffer >= kSizeRingEntries)
      return LogError(kErrVOBBufferOverflow, "Broken Video-Buffer!(Buffer Overflow) \n");
    ++m_dwFramesInBuffer;
    m_VideoSizeArray[m_uwWriteIndex] = m_udwPrevPicturePacks * kVideoBytesPerPack;
    m_uwWriteIndex = static_cast<uint16_t>((m_uwWriteIndex + 1) % kSizeRingEntries);
    m_udwPrevPicturePacks = 0;  // only a packet's first frame carries the packs since the last frame
  }
  // A last VOBU shorter than the longest so far is filled up with virtual frames: 9 frames against
  // a length of 15 add 6, which moves the end PTM and the start of any following audio-only VOBU.
  // NextNVSCR below counts them, so this comes first.
  if ((attribute & kVideoAttrEndOfData) && m_udwVOBULength > m_udwVOBUFrames)
    m_udwCellVirtualFrames = m_udwVOBULength - m_udwVOBUFrames;
  if (attribute & kVideoAttrGOPEnd) {
    // Holds back further video in MakeRequest until the next NV_PCK is nearly due.
    m_isGOPEnd = 1;
    // The next VOBU's start PTM without the start PTM: an aligned NV_PCK comes that long before its pictures.
    m_udwNextNV_SCR = NextNVSCR();
  }
  return MakeRequest(request, isEnd > 0 ? 10 : 0);
}

int32_t CVOB_AVSystem::Write(CAudioVOB_PES* pes, int32_t isEnd, uint16_t* request) {
  if (fdwRequest != kVOBRequestAudio) return LogError(kErrVOBAudioRequest, "Don't match audio Request.\n");
  CPESArea* area = nullptr;
  (void)pes->GetPESArea(&area);
  if (!area) {
    if (isEnd != 1) return 0;
    m_isAudioActive = 0;
    g_LogObject.PrintTrace("Found Audio End! (In Write(CAudioVOB_PES)) \n");
    return MakeRequest(request, 0);
  }
  uint32_t samples = 0, frames = 0, topPTS = 0;
  (void)pes->GetSampleCount(&samples);
  (void)pes->GetFrameCount(&frames);
  (void)pes->GetPTS(&topPTS);
  pes->Set(nullptr, 0, 0, 0);
  int32_t status = 0;

  // A packet in which no audio frame begins has no PTS: it can neither open a VOBU (which would then have nothing
  // to present) nor be the one A_SYNCA points at, so it joins the current VOBU and stays out of the history.
  // After the video, the first audio-only VOBU begins with audio presented once the video has ended: a reader
  // places such a VOBU at its first audio frame, which must not fall inside the last video VOBU. Until then the
  // audio stays in that VOBU, and the VOBU that follows it begins when its audio is due, not at a planned time.
  const bool firstAfterVideo = m_hasVideo && !m_isAudioOnlyVOBU;
  // Counts only the real video frames: after 100 frames of 3003 ticks from 17162, audio with a PTS
  // of 317462 or later may open the VOBU.
  const bool audioDue =
      !firstAfterVideo || topPTS >= static_cast<uint32_t>(uint64_t{m_udwTotalVideoFrames} * FrameTime() + m_udwStartPTM);
  if (!m_isVideoActive && !m_isGOPEnd && frames > 0 && audioDue) {
    // Without video the audio is cut into VOBUs of the VOBU length.
    const qv::stream::SCRClock before = m_SCR;
    status = WriteNavigationPack(/*align=*/!firstAfterVideo);
    m_isAudioOnlyVOBU = true;
    if (status < 0) {
      delete area;
      return status;
    }
    if (uint64_t{m_SCR.udwCurrentSCR} + kDeltaSCR < before.udwCurrentSCR) m_SCR = before;
    // Must follow the navigation pack, whose start PTM is taken before this VOBU's length is
    // added. Fifteen virtual frames at 299700 put the next NV_PCK 45045 ticks further on.
    m_udwCellVirtualFrames += m_udwVOBULength;
    // Lets the following audio packets join this VOBU until MakeRequest finds the next one due.
    m_isGOPEnd = 1;
    m_udwNextNV_SCR = NextNVSCR();
    g_LogObject.PrintTrace("Set CELL Virtual Frame %d\n", m_udwCellVirtualFrames);
    g_LogObject.PrintTrace("QVX m_VBuff.udwNextNV_SCR %d, \n ", m_udwNextNV_SCR);
    g_LogObject.PrintTrace("QVX m_VOBInfo.VOBU.dwAudioTotalSample %d, \n ", m_udwVOBUAudioSamples);
  }

  // Zero means not yet found for this VOBU, so the search ends with the first packet that settles
  // it.
  if (m_udwA_SYNCA == 0 && frames > 0) {
    const uint32_t d = m_Params.udwPlayTimeOf1AudioFrame, s = m_udwVOBUStartPTM;
    g_LogObject.PrintTrace("Video Start PTM in VOBU(Audio Sync) %d\n", s);
    g_LogObject.PrintTrace("Top Audio PTS (Audio Sync) %d\n", topPTS);
    const uint32_t bottom = (frames - 1) * d + topPTS;
    g_LogObject.PrintTrace("Bottom Audio PTS (Audio Sync) %d\n", bottom);
    g_LogObject.PrintTrace("Audio Sync check %d\n", topPTS - d);
    // True when even the frame before this packet's first one is presented inside the VOBU. With a
    // start of 90000 and frames of 2880 ticks, a top PTS of 93000 leaves an earlier frame at
    // 90120, while 92000 leaves one at 89120, outside.
    if (topPTS - d >= s) {
      // The VOBU's first audio frame began in an earlier packet, before the NV_PCK.
      if (m_uwHistoryCount == 0) {
        m_udwA_SYNCA = m_udwVOBUPacks;
      } else {
        // The earlier packets went out before the NV_PCK, so the result is a backward distance in
        // the previous VOBU, as in RecordVOBU.
        const AudioHistory* found = nullptr;
        for (uint16_t i = 0; i < m_uwHistoryCount && !found; ++i)
          if (m_History[i].pts - d < s) found = &m_History[i];
        if (!found) {
          g_LogObject.PrintWarning("! Warning : ");
          g_LogObject.PrintWarning("Not Found A_SYNCA! \n ");
          found = &m_History[m_uwHistoryCount - 1];
        }
        m_udwA_SYNCA = (m_udwPrevVOBUPacks - found->pack) + 0x8000;
      }
      m_uwHistoryCount = 0;
      g_LogObject.PrintTrace("Audio Sync %d\n", m_udwA_SYNCA);
    } else if (bottom >= s) {
      m_udwA_SYNCA = m_udwVOBUPacks;
      m_uwHistoryCount = 0;
      g_LogObject.PrintTrace("Audio Sync %d\n", m_udwA_SYNCA);
    }
  }
  if (frames > 0) {
    // Shifts the entries so that index 0 is free for the newest; the fourth oldest drops out. The
    // offset is taken before m_udwVOBUPacks counts this pack, so it is the packet's own.
    std::copy_backward(m_History, m_History + 2, m_History + 3);
    m_History[0] = AudioHistory{m_udwVOBUPacks, topPTS, frames};
    if (m_uwHistoryCount < 3) ++m_uwHistoryCount;
  }

  status = WritePackHeader("Can't write audio PackHeader.\n");
  if (status < 0) {
    delete area;
    return status;
  }
  status = WritePacketArea(area, "Can't write audio packet to VOB.\n");
  if (status < 0) return status;
  ++m_udwVOBUPacks;
  // This total gives the PTS of the next audio in MakeRequest, so it must be current before that
  // call.
  m_udwTotalAudioSamples += samples;
  m_udwVOBUAudioSamples += samples;
  g_LogObject.PrintTrace("Audio Sample Count %d\n", samples);
  return MakeRequest(request, isEnd ? 20 : 0);
}

int32_t CVOB_AVSystem::GetStatus(uint32_t* videoFrames, uint32_t* audioSamples, uint32_t bytes[2],
                                 uint16_t* status) const {
  *videoFrames = m_udwTotalVideoFrames;
  *audioSamples = m_udwTotalAudioSamples;
  // Packs ahead of the current VOBU plus those in it. The product is formed in 64 bits, as 2097152
  // packs already make 4 GiB.
  qv::stream::SplitWords((uint64_t{m_udwNVPackAddress} + m_udwVOBUPacks) * kPackSize, bytes);
  *status = m_uwStatus;
  return 0;
}
