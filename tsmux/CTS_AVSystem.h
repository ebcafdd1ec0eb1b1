#pragma once
// The transport-stream system multiplexer: decides packet slot by packet slot which 188-byte packet of the single
// program goes out next, keeps the program clock, models the decoder buffers and asks for the next PES of a
// stream once the current one is used up.

#include <cstdint>

#include "stream/CAVStream.h"
#include "stream/mux/PackBatch.h"
#include "tsmux/STSParam.h"

class CAudioPES;
class CVideoPES;

enum TsSystemStatus : int32_t {
  kErrTsSystemVideoUnderflow = -31874,
  kErrTsSystemAudioRequest = -31876,
  kErrTsSystemVideoRequest = -31877,
  kErrTsSystemBitRate = -31878,    // a fixed system rate outside [kMinSystemBitRate, kMaxSystemBitRate]
  kErrTsSystemFrameRate = -31879,  // video data with an unknown frame rate
  kErrTsSystemAudioPES = -31880,   // an audio PES without frames, or a stream without a sampling rate
};

/// Requests given back to the request loop.
enum : uint16_t {
  kTsRequestNone = 0,
  kTsRequestVideo = 1,
  kTsRequestAC3 = 2,
  kTsRequestMPEG1 = 4,
  kTsRequestEnd = 8,
};

/// udwSystemBitRate of a free-running multiplex (no null packets, clock at 1,500,000 bytes/s).
constexpr uint32_t kTsFreeRunning = 0xFFFFFFFF;
/// The fixed system rates accepted. Below the minimum the PCR-only packets crowd out every stream; above the
/// maximum an audio transport buffer would drain less than one byte a slot.
constexpr uint32_t kMinSystemBitRate = 100000;
constexpr uint32_t kMaxSystemBitRate = 376000000;
/// udwStartPTM when the video input set none.
constexpr uint32_t kTsDefaultStartPTM = 17162;

class CTS_AVSystem : public CAVStream {
 public:
  CTS_AVSystem();
  ~CTS_AVSystem() override = default;

  /// Copies the record and traces every field. Always 0.
  int32_t SetParams(const STSParam* params);
  /// Starts the multiplex: 20 null packets, a PAT and a PMT; gives the first request.
  [[nodiscard]] int32_t Open(CStream* stream, uint16_t* request, qv::stream::OutputRequestQueue* fifo);
  /// Takes the PES answering request 2 (AC-3) or 4 (MPEG-1 audio) and multiplexes until the next request. The
  /// PES stays the caller's; it is closed here once its last packet is out.
  [[nodiscard]] int32_t PutAudioPES(CAudioPES* pes, uint32_t isEnd, uint16_t* request);
  /// The same for request 1.
  [[nodiscard]] int32_t PutVideoPES(CVideoPES* pes, uint32_t isEnd, uint16_t* request);
  /// Video frames multiplexed (low 32 bits), audio samples multiplexed, video payload bytes (high word first).
  int32_t GetStatus(uint32_t* frames, uint32_t* samples, uint32_t bytes[2]) const;

  /// Packets gathered into one output request (0 or 1: one request per packet). Every packet is cut straight
  /// into the request's buffer, so a file output takes a few large writes and no object is made per packet.
  /// Set before Open.
  void SetPacketsPerRequest(uint32_t packets) { m_batch.SetCapacity(packets > 1 ? packets * 188 : 0); }
  /// Hands the packets gathered so far to the output; the end request does it by itself.
  [[nodiscard]] int32_t FlushPackets() { return m_batch.Flush(this); }

  // Clock and buffer model, read by the tests and the progress display.
  uint64_t PCRBase() const { return m_uqwPCRBase; }
  uint32_t PCRExtension() const { return m_udwPCRExt; }
  uint32_t BaseIncrement() const { return m_udwBaseInc; }
  uint32_t ExtensionIncrement() const { return m_udwExtInc; }
  uint32_t FractionIncrement() const { return m_udwFracInc; }
  uint32_t Leak() const { return m_udwLeak; }
  uint32_t VideoBufferSize() const { return m_udwVideoBufSize; }
  int32_t VideoFramesInBuffer() const { return m_iVideoFrames; }
  bool IsFreeRunning() const { return m_isFreeRunning != 0; }
  uint16_t CurrentRequest() const { return m_uwRequest; }

 private:
  /// One audio stream's model: which PES, when its frames are decoded, and its two buffers.
  struct Audio {
    uint32_t isActive = 0;
    CAudioPES* pes = nullptr;
    uint64_t nextDTS = 0;
    uint32_t tickFracAcc = 0;
    uint32_t samplingRate = 0;  // divisor of the tick fraction
    uint64_t blockedUntil = 0;
    uint32_t frameBytes = 0;
    uint32_t ticksPerFrame = 0;
    uint32_t tickFracPerFrame = 0;
    uint64_t lead = 0;
    int32_t framesInBuffer = 0;
    uint32_t framesPerPES = 0;
    uint32_t frameInPES = 0;
    uint32_t pesHeaderBytes = 0;
    int32_t mainOccupancy = 0;
    int32_t tbFullness = 0;
  };
  struct AudioKind {
    uint32_t pid;
    uint16_t endFlag;
    const char* pidText;
    const char* requestText;
    const char* endText;
    const char* underflowText;
  };

  /// Queues one packet built in `packet`; on failure logs `failText` (a failed allocation gives `allocCode`).
  [[nodiscard]] int32_t Emit(const uint8_t* packet, int32_t allocCode, const char* failText);
  [[nodiscard]] int32_t EmitNull();
  void InitClock();
  void AdvanceClock();
  void DrainTransportBuffers();
  [[nodiscard]] int32_t WritePSI();
  [[nodiscard]] int32_t Schedule(uint16_t* request);
  [[nodiscard]] int32_t WriteAudioPacket(Audio& a, const AudioKind& kind, bool fixedMainBuffer, uint32_t* written);
  [[nodiscard]] int32_t WriteVideoPacket(uint32_t* written);
  [[nodiscard]] int32_t UpdateBuffers();
  void UpdateAudio(Audio& a, const char* underflowText);
  AudioKind AC3Kind() const;
  AudioKind MPEG1Kind() const;

  STSParam m_param{};
  uint16_t m_uwRequest = 0;

  // Clock: the PCR is base × 300 + extension; the fraction counts 1/B of an extension tick.
  uint64_t m_uqwPCRBase = 0;
  uint32_t m_udwPCRExt = 0;
  uint32_t m_udwPCRFrac = 0;
  uint32_t m_udwByteRate = 0;
  uint32_t m_udwBaseInc = 0;
  uint32_t m_udwExtInc = 0;
  uint32_t m_udwFracInc = 0;
  uint64_t m_uqwPrevBase = 0;

  uint32_t m_udwSamples = 0;
  uint32_t m_isVideoActive = 0;
  CVideoPES* m_pVideoPES = nullptr;
  Audio m_ac3;
  Audio m_mp2;

  uint64_t m_uqwLastPSI = 0;
  uint64_t m_uqwLastPCR = 0;
  uint32_t m_udwLastVideoCC = 0;
  uint64_t m_uqwVideoFrames = 0;
  uint16_t m_uwPSICounter = 0;

  uint32_t m_udwVideoBufSize = 0;
  int32_t m_iVideoOccupancy = 0;
  uint32_t m_udwLeak = 0;
  uint32_t m_udwFrameBytes = 0;
  uint64_t m_uqwVideoPayload = 0;
  uint64_t m_uqwVideoRemoved = 0;
  uint32_t m_udwFrameTicks = 0;  // 90 kHz ticks of one video frame; 0 for an unknown rate
  uint32_t m_audwFrameQueue[64] = {};
  uint16_t m_uwQueueRead = 0;
  uint16_t m_uwQueueWrite = 0;
  int32_t m_iVideoFrames = 0;
  uint32_t m_isFreeRunning = 0;
  uint16_t m_uwEndFlags = 0;
  qv::stream::PackBatch m_batch;
};
