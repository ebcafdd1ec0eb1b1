#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/board/BoardStatus.h"
#include "platform/board/CodingPlan.h"
#include "platform/board/EncodeWorker.h"
#include "platform/board/EncoderSettings.h"
#include "platform/board/TimeCodeCount.h"

namespace qv::board {

/// The encode as the firmware delivers it. The coding runs on the encode's own thread (EncodeWorker); the engine
/// gives it work (in a real-time encode one frame period of the live input at a time; off-line the frames and
/// audio the host sends) and cuts what comes out into blocks as big as the posted reads allow. Every block starts
/// with the 192-byte header the host reads (flags, time code, statuses, the peaks of the audio coded since the
/// last block, the audio and video byte counts and the picture count); the audio follows, then the video, then a
/// 32-byte header for each picture whose data begins in the block, at the next multiple of 4 after the video. A
/// picture's data may run on into later blocks. Every frame period of an encode has its block, empty or not. The video of an encode begins with kLeadInBytes that the host
/// skips, delivered in the block that begins the first picture. A picture's header waits for the next picture, so
/// that it can say whether it ends its GOP. Stopping codes what the encoder holds back, marks the last picture and
/// adds the end header, whose data is the sequence end code; the block that empties the engine carries both end
/// flags.
///
/// Time codes. A real-time job that starts by time code (start method 2) waits: every frame period the source
/// moves on, its sound is measured for the peaks and the block is the header alone; the encode begins with the
/// period whose source time code is the start and ends, as a stop does, at the first later period whose time code is
/// the end (that period is not coded). The GOP headers, the picture headers, the block headers and the entry points
/// count in one numbering: from the out time code when the job generates its time code or the source has none, else
/// from the source's time code at the first coded picture; drop-frame at 29.97 Hz when the generated code's mode (4)
/// or the followed source says so. A GOP header carries the time code of the first picture of its GOP in display
/// order. Every block of a real-time job carries the global warning word: kWarnNoTimeCode while the source has none,
/// kWarnDropFrameMismatch while its drop-frame numbering differs from the job's (29.97 Hz only).
///
/// Not thread-safe: the firmware calls it under the board's lock; only the worker runs beside it.
class EncodeEngine {
 public:
  static constexpr uint32_t kHeaderBytes = 192;
  static constexpr uint32_t kPictureHeaderBytes = 32;
  static constexpr uint32_t kLeadInBytes = 256;
  /// Coded video the board holds for reads that do not come; beyond it a real-time encode drops the source's
  /// pictures and says so in the next block's video status (bit 0, field buffer overflow).
  static constexpr size_t kBacklogLimit = 8 << 20;

  // Block header offsets and flags.
  static constexpr uint32_t kOffFlags = 4, kOffTimeCode = 8, kOffVideoStatus = 24, kOffGlobalWarning = 32,
                            kOffAudioSize = 64,
                            kOffAudioStatus = 76, kOffLeftPeak = 80, kOffRightPeak = 84, kOffVideoSize = 128,
                            kOffPictureCount = 148;
  static constexpr uint32_t kFlagEndOfAudio = 0x01, kFlagEndOfVideo = 0x20;
  static constexpr uint32_t kVideoStatusOverflow = 0x01;
  static constexpr uint32_t kWarnNoTimeCode = 0x01, kWarnDropFrameMismatch = 0x02;
  /// Start methods of a real-time job (control word 0 bits 0-1).
  static constexpr uint32_t kStartByTimeCode = 2;

  // Picture header: word 1's flags, and the picture types of bits 16-18.
  static constexpr uint32_t kPhdSequenceHeader = 1u << 0, kPhdGop = 1u << 1, kPhdEntryPoint = 1u << 2,
                            kPhdLastPicture = 1u << 4, kPhdLastOfGop = 1u << 5, kPhdEndOfData = 1u << 6,
                            kPhdTopField = 1u << 8;
  static constexpr uint32_t kPictureI = 1, kPictureP = 2, kPictureB = 3;

  // The information block reports the state's number: new states go at the end.
  enum class State : uint8_t { kIdle, kStandby, kEncoding, kStopping, kDraining, kWaiting };

  EncodeEngine();
  ~EncodeEngine();
  EncodeEngine(const EncodeEngine&) = delete;
  EncodeEngine& operator=(const EncodeEngine&) = delete;

  State GetState() const { return m_state; }

  /// Standby: every frame period a block with the header alone (the host's meters read its peaks), carrying
  /// `globalWarning` (kWarn... bits of the input the board would encode).
  void Standby(uint32_t globalWarning);
  /// Starts an encode with `settings`: counters, time code and backlog begin anew. A real-time encode reads
  /// `source` (not null), and waits for its start time code with start method 2; an off-line one takes what the
  /// host sends. `entries` are the entry points, two words each (hours |
  /// minutes << 16, seconds | frames << 16): their pictures are coded as I pictures. kBoardOk, or the error word
  /// of a setting the encoder cannot honour (the engine stays idle), with the reason in *why.
  [[nodiscard]] BoardStatus Start(const EncoderSettings& settings, std::unique_ptr<LiveSource> source,
                                  const std::vector<uint32_t>& entries, std::string* why);
  /// The encode's plan (valid from a successful Start).
  const CodingPlan& Plan() const { return m_plan; }
  /// The next frame period makes the last picture and the end header; the blocks that follow drain the rest.
  /// Outside an encode the next block is a header with both end flags alone.
  void Stop();
  /// Ends at once: what was made and not delivered is dropped.
  void Abort();
  /// What the live sound is multiplied by from the next frame period on, saturating at 16 bits (1: as it is).
  void SetInputGain(double factor) { m_gain = factor; }

  /// Off-line input: one raw field, the first or the second of a frame in the board's layout (kBoardErrLength
  /// unless it has the size of half the picture's frame), and one raw audio frame.
  /// With `waitForRoom` a frame waits until the coder has room for it.
  [[nodiscard]] BoardStatus AddVideo(std::vector<uint8_t> field, bool waitForRoom);
  [[nodiscard]] BoardStatus AddAudio(std::vector<uint8_t> samples);
  bool Offline() const { return m_offline; }
  /// Whether the coder can take another off-line frame now (else the board holds the host's next one back).
  bool RoomForFrame() const { return !m_worker || m_worker->RoomForFrame(); }

  /// One frame period: a real-time encode reads its source; then Gather. With `wait` the coder is let finish
  /// first (a test's clock); otherwise what it has not finished comes later.
  void Tick(bool wait);
  /// Takes in what the coder has made (and, once stopped, has it code what it holds back).
  void Gather();
  /// Whether the coder still has work it has not finished.
  bool CoderBusy() const;
  /// Whether a posted read would get a block now.
  bool BlockDue() const;
  /// Bytes of audio and video made and not yet delivered.
  size_t PendingBytes() const { return m_audio.size() + m_video.size(); }
  /// The next block, of at most `capacity` bytes (at least kHeaderBytes).
  std::vector<uint8_t> TakeBlock(uint32_t capacity);
  /// A failure of the coder since the last call (kBoardOk: none); the encode is then over.
  BoardStatus TakeError();

  // What the board reports in its information block.
  uint32_t AudioStatus() const { return m_audioStatus; }   // 0 standby, 1 started, 2 stopped
  uint64_t VideoFrames() const { return m_videoFrames; }
  uint64_t AudioFrames() const { return m_audioFrames; }
  TimeCode StartTimeCode() const { return m_startTimeCode; }
  TimeCode StopTimeCode() const { return m_stopTimeCode; }
  TimeCode CurrentTimeCode() const;
  /// Whether the live input of a real-time job (standby included) has a time code now.
  bool InputHasTimeCode() const {
    return m_state != State::kIdle && !m_offline && (m_globalWarning & kWarnNoTimeCode) == 0;
  }

 private:
  // A section of the video stream: the lead-in (no header), a picture, or the end header.
  struct Section {
    bool hasHeader = true;
    std::array<uint32_t, 8> header{};
    uint32_t left = 0;  // data bytes not yet delivered
    bool headerSent = false;
  };

  void QueueFinish();
  void AddPicture(CodedPicture picture, bool lastOfGop, bool last);
  void MakeEndHeader();
  void Clear();
  bool IsEntryPoint(uint64_t frame) const;
  TimeCode TimeCodeOf(uint64_t frames) const { return m_numbering.TimeCodeOf(frames); }
  // The time-code numbering and first frame of the encode, its first coded period's source time code `source`.
  void BeginTimeCodes(const std::optional<TimeCode>& source);
  void WriteGopTimeCode(std::vector<uint8_t>& data, const TimeCode& tc) const;

  State m_state = State::kIdle;
  EncoderSettings m_settings;
  CodingPlan m_plan;
  bool m_offline = false;
  std::vector<uint32_t> m_entries;
  std::unique_ptr<EncodeWorker> m_worker;
  const LiveSource* m_source = nullptr;  // the worker's, while it lives
  bool m_finishQueued = false;
  BoardStatus m_error = kBoardOk;
  uint32_t m_audioStatus = 0;
  uint64_t m_videoFrames = 0;      // pictures coded
  uint64_t m_audioFrames = 0;      // frame periods with audio
  uint64_t m_frameCount = 0;       // frame periods since the start, for the time code
  uint64_t m_framesSent = 0;       // off-line frames the host sent
  uint64_t m_startFrame = 0;       // the time code's frame count at the start
  uint64_t m_period = 0;           // real time: the source's frame periods since the start, waiting included
  TimeCodeNumbering m_numbering;
  bool m_jobDropFrame = false;     // the job's own numbering, for the warning
  std::optional<TimeCode> m_sourceTimeCode;  // the source's, at the last period
  uint32_t m_globalWarning = 0;
  double m_gain = 1.0;
  TimeCode m_startTimeCode, m_stopTimeCode;
  uint32_t m_counter = 0;          // picture header continuity counter
  uint64_t m_decoded = 0;          // pictures in coded order, for the display distance
  uint32_t m_headerBitRate = 0;    // what the picture headers report
  uint32_t m_leftPeak = 0, m_rightPeak = 0;
  bool m_pendingPicture = false;   // m_pending waits for the next picture
  CodedPicture m_pending;
  std::vector<uint8_t> m_firstField;  // off-line: the frame's first field, until its second comes
  bool m_overflowed = false;
  bool m_blockOwed = false;        // a frame period passed: its block goes out even with nothing in it
  // Bytes made and not yet delivered, the oldest at `read`.
  struct Bytes {
    std::vector<uint8_t> data;
    size_t read = 0;
    size_t size() const { return data.size() - read; }
    bool empty() const { return size() == 0; }
    void Append(const uint8_t* bytes, size_t count) { data.insert(data.end(), bytes, bytes + count); }
    void Take(uint8_t* to, size_t count);
    void clear() { data.clear(); read = 0; }
  };
  std::deque<Section> m_sections;  // sections whose data is not all delivered
  Bytes m_video, m_audio;
};

}  // namespace qv::board
