#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "platform/board/AudioEncoder.h"
#include "platform/board/BoardStatus.h"
#include "platform/board/CodingPlan.h"
#include "platform/board/LiveSource.h"
#include "platform/board/VideoCoder.h"

namespace qv::board {

/// The encoder of one encode on a thread of its own, so that coding never holds the board's lock: the firmware
/// queues work (a frame period of the live source, or a raw frame and raw audio the host sent) and collects what
/// came out. In a real-time encode the live source is read as the periods are queued, whatever the host does.
class EncodeWorker {
 public:
  /// What has come out since the last Take.
  struct Output {
    std::vector<CodedPicture> pictures;  // coded order
    std::vector<uint8_t> audio;
    uint32_t leftPeak = 0, rightPeak = 0;  // largest 16-bit magnitude of each channel
    bool finished = false;                 // the last of it: Finish was carried out
    BoardStatus error = kBoardOk;
  };
  /// Raw frames that may wait for the coder before the board holds back the host's next frame.
  static constexpr size_t kMaxQueuedFrames = 4;

  /// `source` is null for an off-line encode.
  EncodeWorker(const CodingPlan& plan, std::unique_ptr<LiveSource> source);
  /// The live source (null off-line), for its time code.
  const LiveSource* Source() const { return m_source.get(); }
  ~EncodeWorker();
  EncodeWorker(const EncodeWorker&) = delete;
  EncodeWorker& operator=(const EncodeWorker&) = delete;

  /// Sets the coders up and starts the thread; kBoardOk or the error word, with the reason in *why.
  [[nodiscard]] BoardStatus Open(std::string* why);

  /// One frame period of the live source.
  struct Period {
    uint64_t source = 0;       // the source's period: its picture and sound
    uint64_t frame = 0;        // the coder's frame number
    TimeCode timeCode;         // shown by a source that shows one
    bool code = true;          // else the sound is only measured for the peaks
    bool skipVideo = false;    // the picture is dropped (the board has no room)
    bool intra = false;        // forces an I picture
    double gain = 1.0;         // the sound is multiplied by it, saturating at 16 bits, before all else
  };
  /// Real time: one period from the source.
  void AddPeriod(const Period& period);
  /// Off-line: one raw frame in the board's layout (Y Cb Y Cr 4:2:2, the first field's lines, then the second's),
  /// converted on the caller's thread.
  void AddFrame(const std::vector<uint8_t>& frame, bool intra);
  /// Fewer than kMaxQueuedFrames frames wait for the coder.
  bool RoomForFrame() const;
  /// Waits until RoomForFrame.
  void WaitForRoom();
  /// Off-line: 16-bit stereo sample pairs, little-endian.
  void AddAudio(std::vector<uint8_t> samples);
  /// Codes what the coders hold back; Output::finished follows.
  void Finish();

  Output Take();
  /// Waits until everything queued has been coded.
  void WaitIdle();
  /// Whether something queued has not been coded yet.
  bool Busy() const;

 private:
  struct Work {
    enum class Kind : uint8_t { kPeriod, kFrame, kAudio, kFinish };
    explicit Work(Kind k) : kind(k) {}
    Kind kind;
    Period period;
    bool intra = false;
    std::vector<uint8_t> data;
  };

  void Queue(Work work);
  void Run(std::stop_token stop);
  void Do(Work& work, Output& out);
  void CodeAudio(const int16_t* stereo, size_t count, bool code, Output& out);
  void FromBoardLayout(const std::vector<uint8_t>& frame, const PictureView& view) const;

  const CodingPlan m_plan;
  const std::unique_ptr<LiveSource> m_source;
  VideoCoder m_video;
  AudioEncoder m_audio;
  uint64_t m_framesCoded = 0;  // off-line frames, numbered as they come
  std::vector<int16_t> m_sound;

  mutable std::mutex m_mutex;
  std::condition_variable_any m_changed;
  std::deque<Work> m_work;       // guarded by m_mutex, and the rest below
  size_t m_queuedFrames = 0;
  bool m_busy = false;
  Output m_output;

  std::jthread m_thread;  // last: joined before the rest goes
};

}  // namespace qv::board
