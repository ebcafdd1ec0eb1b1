#pragma once
// The program-stream multiplexer: one MPEG-2 video stream and at most one audio stream (MPEG-1 Layer II or AC-3)
// into packs of a fixed size, each pack header + system header + stream map + one PES packet. It decides pack by
// pack what comes next and publishes that as a request code; the format thread serves it and hands the packet
// back through Write.

#include <cstdint>
#include <deque>

#include "stream/CAVStream.h"
#include "stream/CStream.h"
#include "stream/es/CAudioVOB_PES.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/PSMuxPort.h"
#include "stream/es/SPSParams.h"
#include "stream/mux/SCRClock.h"

enum PSMuxStatus : int32_t {
  kErrPSPackHeaderAlloc = -21205,
  kErrPSHeaderAlloc = -21206,  // system header, stream map, padding
  kErrPSAudioRequest = -31213,
  kErrPSVideoRequest = -31214,
  kErrPSSystemBitRate = -31140,   // byte rate 0: no SCR step can be computed
  kErrPSPackSize = -31141,        // the headers of a pack leave no room for a packet
  kErrPSHeaderSizes = -31142,     // the record's header sizes differ from the headers this format gets
  kErrPSStreamRates = -31143,     // a stream present with a frame or sampling rate of 0
  kErrPSMuxRateTooLow = -31144,   // a picture is due in the decoder before it was multiplexed
  kErrPSVideoSizeRingFull = -31139,  // the ring of picture sizes could not grow (no memory)
};

/// Request codes published to the format thread.
enum : uint16_t { kPSRequestNone = 0, kPSRequestVideo = 10, kPSRequestAudio = 20, kPSRequestEnd = 30 };

/// One format thread uses it; the video packer's calls come from inside that thread's ReadForPS.
class CPS_AVSystem : public CAVStream, public qv::stream::PSMuxPort {
 public:
  CPS_AVSystem() = default;
  ~CPS_AVSystem() override { Close(); }

  [[nodiscard]] int32_t SetPSParams(const SPSParams* params);
  [[nodiscard]] int32_t GetPSParams(SPSParams* out) override;

  /// Opens on `target` (writes queued on `queue` when given), sets up timing and the stream map and stores the
  /// first request in *request.
  [[nodiscard]] int32_t Open(CStream* target, uint16_t* request, qv::stream::OutputRequestQueue* queue);
  void Close();

  /// endFlags: 10 the video ended, 20 the audio ended (bits 0x0A / 0x14).
  [[nodiscard]] int32_t MakeRequest(uint16_t* request, uint32_t endFlags);

  /// Writes the packet as one pack (taking its area over) and stores the next request.
  [[nodiscard]] int32_t Write(CAudioVOB_PES* pes, int32_t isEnd, uint16_t* request);
  [[nodiscard]] int32_t Write(CVideoVOB_PES* pes, int32_t isEnd, uint16_t* request);

  /// Bytes are packs x pack size, high word first.
  int32_t GetStatus(uint32_t* videoFrames, uint32_t* audioSamples, uint32_t bytes[2], uint16_t* status) const;

  int32_t SetTotalVideoFrame(uint32_t frames) override;
  /// Keeps the size until its picture leaves the buffer model. The ring holds as many sizes as wait: a stream of
  /// small pictures may put hundreds into the buffer before the first leaves. kErrPSVideoSizeRingFull only when
  /// it cannot grow.
  [[nodiscard]] int32_t PushVideoFrameSize(uint32_t size);
  int32_t AddUsedVideoBuffer(uint32_t size);
  [[nodiscard]] int32_t PushVideoPictureSize(uint32_t size) override { return PushVideoFrameSize(size); }
  int32_t AddUsedVideoBufferSize(uint32_t size) override { return AddUsedVideoBuffer(size); }

  // Read-only views for diagnostics and tests.
  using SCRState = qv::stream::SCRClock;
  const SCRState& SCR() const { return m_SCR; }
  uint32_t PrecedeAudioTime() const { return udwPrecedeAudioTime; }
  uint32_t UsedVideoBuffer() const { return m_udwUsedVideoBuffer; }
  uint32_t FramesTakenOut() const { return m_udwFramesTakenOut; }
  uint32_t PacksWritten() const { return m_udwPacks; }
  const uint8_t* ProgramStreamMap() const { return m_ProgramStreamMap; }

  static constexpr uint32_t kPackHeaderSize = qv::stream::kPackHeaderSize;
  static constexpr uint32_t kVideoBufferLimit = 0x3A000;
  static constexpr uint32_t kVideoBufferMargin = 8100;
  /// The ring's length in the traces of its write index.
  static constexpr uint16_t kSizeRingEntries = 64;

 private:
  void BuildSystemHeader(uint8_t* out) const;
  void MakeProgramStreamMap();
  [[nodiscard]] int32_t WritePackHeader(const char* failText);
  [[nodiscard]] int32_t WriteHeaders(const char* packFailText);
  [[nodiscard]] int32_t Padding_PackWrite();
  [[nodiscard]] int32_t WritePacketArea(CPluralArea* area, const char* failText);
  [[nodiscard]] int32_t TakeOutFrame(bool* taken);

  SPSParams m_Params{};
  uint16_t fdwRequest = kPSRequestNone;
  SCRState m_SCR{};
  uint32_t m_udwMuxRateByteps = 0;
  uint32_t m_udwProgramMuxRate = 0;
  uint32_t m_udwPackSize = 0;
  uint32_t udwPrecedeAudioTime = 0;
  uint32_t m_udwStartPTM = 0;
  uint8_t m_isVideoActive = 0;
  uint8_t m_isAudioActive = 0;
  uint32_t m_udwTotalVideoFrames = 0;
  uint32_t m_udwTotalAudioSamples = 0;
  uint32_t m_udwPacks = 0;
  uint32_t m_isGOPEnd = 0;
  uint32_t m_udwUsedVideoBuffer = 0;
  uint32_t m_udwFramesTakenOut = 0;
  uint32_t m_udwTotalVideoFrame = 0;
  uint32_t m_udwPushedSizes = 0;
  // The sizes of the pictures in the buffer model, the oldest first. The first size pushed stands for no picture
  // (it is the size before the stream's first picture) and is never kept.
  std::deque<uint32_t> m_VideoSizes;
  uint32_t m_CRCBuf[128] = {};
  uint8_t m_ProgramStreamMap[64] = {};
  uint32_t m_udwMapSize = 0;
  uint32_t m_udwSystemHeaderSize = 0;
  uint16_t m_uwStatus = 0;
  bool m_isOpen = false;
};
