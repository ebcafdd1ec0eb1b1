#pragma once
// The VOB multiplexer: one MPEG-2 video stream and one audio stream (AC-3, MPEG-1 audio or LPCM, already in DVD
// PES packets) into 2048-byte packs at the DVD rate of 10.08 Mbit/s, in VOBUs that each open with a navigation
// pack. It keeps the VOBU table from which the navigation write-back later fills the fields known only at the
// end. The request protocol is the program-stream multiplexer's.

#include <cstdint>

#include "stream/CAVStream.h"
#include "stream/CStream.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/SPSParams.h"
#include "stream/mux/CVOBUList.h"
#include "stream/mux/PackBatch.h"
#include "stream/mux/SCRClock.h"

enum VOBMuxStatus : int32_t {
  kErrVOBPackHeaderAlloc = -21205,
  kErrVOBSystemHeaderAlloc = -21206,
  kErrVOBPCIAlloc = -21207,
  kErrVOBDSIAlloc = -21208,
  kErrVOBAudioRequest = -31213,
  kErrVOBVideoRequest = -31214,
  kErrVOBIllegalOutFormat = -31610,  // no stream, or a stream without its frame or sampling rate
  kErrVOBBufferUnderflow = -31868,
  kErrVOBBufferOverflow = -31869,
};

/// Request codes published to the format thread (the program-stream multiplexer's).
enum : uint16_t { kVOBRequestNone = 0, kVOBRequestVideo = 10, kVOBRequestAudio = 20, kVOBRequestEnd = 30 };

/// Status word bit: an NV_PCK came after the SCR it was due at.
constexpr uint16_t kVOBStatusSCRAlignRefused = 0x0001;

/// The multiplexer. One thread drives it (the VOB format thread or the file multiplex thread): SetVOBParams, Open
/// (first request), then for each request the matching Write, until the request is kVOBRequestEnd; the table
/// stays the caller's and is complete once Close (or the destructor) has run.
class CVOB_AVSystem : public CAVStream {
 public:
  CVOB_AVSystem() = default;
  ~CVOB_AVSystem() override { Close(); }

  /// Whether the VOB's fixed mux rate carries a video and an audio stream of these rates (bits a second): every
  /// pack carries at most 2025 bytes of a stream (2048 less its pack and PES headers), and a VOBU of at least
  /// 0.4 s spends one more pack on its navigation.
  static bool CarriesRates(uint32_t videoBitRate, uint32_t audioBitRate);

  /// Copies the record; the pack size, mux rate and stream ids in it are not used (a VOB's are fixed).
  int32_t SetVOBParams(const SPSParams* params);

  /// Opens on `target` (through `queue` when given) with the table to fill and stores the first request.
  /// kErrVOBIllegalOutFormat when the format holds neither video nor audio, or a stream it holds has no rate.
  [[nodiscard]] int32_t Open(CStream* target, CVOBUList* list, uint16_t* request,
                             qv::stream::OutputRequestQueue* queue);
  /// Records the last VOBU and the VOB's start and end PTM in the table, then detaches.
  void Close();

  /// Packs gathered into one output request (0 or 1: one request per piece, as written). A callback output
  /// sees the pieces it is passed, so only file outputs should gather. Set before the first Write.
  void SetPacksPerRequest(uint32_t packs) { m_Batch.SetCapacity(packs > 1 ? packs * kPackSize : 0); }
  /// The video's first decoding time, when it is not one frame before the start PTM (a stream without B pictures
  /// shows its first picture when it decodes it): the video buffer model takes frames out at their decoding
  /// times. Set after Open, before the first Write.
  void SetFirstVideoDTS(uint32_t dts) { m_udwFirstVideoDTS = dts; }
  /// Hands the packs gathered so far to the output; the end request and Close do it by themselves.
  [[nodiscard]] int32_t FlushPacks() { return m_Batch.Flush(this); }

  /// code 10: the video ended; 20: the audio ended; 0: nothing ended.
  [[nodiscard]] int32_t MakeRequest(uint16_t* request, uint16_t code);

  /// Writes the packet as one pack (taking its area over), with a navigation pack before it where a VOBU starts,
  /// and stores the next request. isEnd set: the stream ended with this packet.
  [[nodiscard]] int32_t Write(CAudioVOB_PES* pes, int32_t isEnd, uint16_t* request);
  [[nodiscard]] int32_t Write(CVideoVOB_PES* pes, int32_t isEnd, uint16_t* request);

  /// Bytes = packs so far x 2048, high word first; the status word has kVOBStatusSCRAlignRefused.
  int32_t GetStatus(uint32_t* videoFrames, uint32_t* audioSamples, uint32_t bytes[2], uint16_t* status) const;

  // Read-only views for diagnostics and tests.
  const qv::stream::SCRClock& SCR() const { return m_SCR; }
  uint32_t PrecedeAudioTime() const { return udwPrecedeAudioTime; }
  uint32_t StartPTM() const { return m_udwStartPTM; }
  uint32_t FramesInBuffer() const { return static_cast<uint32_t>(m_dwFramesInBuffer); }

  static constexpr uint32_t kPackSize = 2048;
  static constexpr uint32_t kMuxRateByteps = 1260000;
  static constexpr uint32_t kProgramMuxRate = 25200;
  static constexpr uint32_t kDeltaSCR = 146;
  static constexpr uint32_t kSystemHeaderSize = 24;
  static constexpr uint32_t kPCISize = 986;
  static constexpr uint32_t kDSISize = 1024;
  static constexpr uint32_t kVideoBufferLimit = 0x3A000;
  static constexpr uint32_t kVideoBufferMargin = 4050;
  static constexpr uint32_t kVideoBytesPerPack = 2025;
  static constexpr uint16_t kSizeRingEntries = 36;

 private:
  uint32_t FrameTime() const;
  uint32_t CalcPTM();
  uint32_t NextNVSCR() const;
  [[nodiscard]] int32_t WritePackHeader(const char* failText);
  [[nodiscard]] int32_t WritePacketArea(CPluralArea* area, const char* failText);
  /// Starts a VOBU. `align`: first move the SCR to the time planned for it (the end of the last GOP's
  /// presentation less the start PTM), warning when the clock is already past it.
  [[nodiscard]] int32_t WriteNavigationPack(bool align = true);
  [[nodiscard]] int32_t RecordVOBU();
  void MakeElapsedTime(uint8_t out[4]) const;
  void BuildPCI(uint8_t* p) const;
  void BuildDSI(uint8_t* p) const;

  struct AudioHistory {
    uint32_t pack, pts, frames;
  };

  SPSParams m_Params{};
  CVOBUList* m_pList = nullptr;
  uint16_t fdwRequest = kVOBRequestNone;
  qv::stream::SCRClock m_SCR{};
  uint32_t udwPrecedeAudioTime = 0;
  uint32_t m_udwStartPTM = 0;
  uint32_t m_udwFirstVideoDTS = 0;
  uint32_t m_udwVOBID = 0;
  uint32_t m_udwCELLID = 0;
  uint8_t m_isVideoActive = 0;
  uint8_t m_isAudioActive = 0;
  bool m_hasVideo = false;
  bool m_hasAudio = false;
  // cell position
  uint32_t m_udwNVPackAddress = 0;
  uint32_t m_udwTotalVideoFrames = 0;
  uint32_t m_udwCellVirtualFrames = 0;
  uint32_t m_udwTotalAudioSamples = 0;
  // current VOBU
  uint32_t m_udwVOBUStartPTM = 0;
  uint32_t m_udwVOBUSeqEndPTM = 0;
  uint32_t m_udwVOBUPacks = 0;
  uint32_t m_udwRefCount = 0;
  uint32_t m_udwRefEnd[3] = {};
  uint32_t m_udwA_SYNCA = 0;
  uint32_t m_udwVOBUFrames = 0;  // m_VOBInfo.VOBU.dwVideoTotalFrame
  uint32_t m_udwVOBULength = 12;
  uint32_t m_udwVOBUAudioSamples = 0;  // m_VOBInfo.VOBU.dwAudioTotalSample
  uint8_t m_isSeqEnd = 0;
  uint32_t m_udwNextNV_SCR = 0;  // m_VBuff.udwNextNV_SCR
  bool m_isAudioOnlyVOBU = false;  // an audio-only VOBU has begun since the video ended
  uint32_t m_isGOPEnd = 0;
  uint32_t m_udwPrevPicturePacks = 0;
  uint32_t m_udwPrevVOBUPacks = 0;
  uint16_t m_uwHistoryCount = 0;
  AudioHistory m_History[3] = {};  // newest first
  // video buffer model
  uint32_t m_udwUsedVideoBuffer = 0;
  uint32_t m_udwFramesTakenOut = 0;
  uint32_t m_VideoSizeArray[kSizeRingEntries] = {};
  uint16_t m_uwReadIndex = 0;
  uint16_t m_uwWriteIndex = 0;
  int32_t m_dwFramesInBuffer = 0;
  uint16_t m_uwStatus = 0;
  bool m_isOpen = false;
  qv::stream::PackBatch m_Batch;
};
