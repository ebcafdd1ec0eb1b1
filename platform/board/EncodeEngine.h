#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "platform/board/EncoderSettings.h"

namespace qv::board {

/// The encode as the firmware delivers it: one frame period at a time it makes a picture and the period's audio,
/// and it cuts what it has made into blocks as big as the posted reads allow. Every block starts with the
/// 192-byte header the host reads (flags, time code, statuses, peaks, the audio and video byte counts and the
/// picture count); the audio follows, then the video, then a 32-byte header for each picture whose data begins in
/// the block, at the next multiple of 4 after the video. A picture's data may run on into later blocks.
///
/// Until the encoder proper arrives the payload is a placeholder, the same for the same settings: each picture is
/// a picture start code and bytes of a counting pattern that never repeat a start-code prefix, sized by the video
/// bit rate and frame rate; the audio is a counting pattern at the coder's byte rate. GOPs of N pictures (15 when
/// none is set) in coded order I, then P every M pictures with B between. Stopping adds a last picture and the end
/// header that carries the sequence end code, and the block that empties the engine carries both end flags.
///
/// Not thread-safe: the firmware calls it under the board's lock.
class EncodeEngine {
 public:
  static constexpr uint32_t kHeaderBytes = 192;
  static constexpr uint32_t kPictureHeaderBytes = 32;
  /// Video the board holds for reads that do not come; beyond it the engine skips pictures and says so in the
  /// next block's video status (bit 0, field buffer overflow).
  static constexpr size_t kBacklogLimit = 8 << 20;
  /// Video bit rate when the parameters give none.
  static constexpr uint32_t kDefaultBitRate = 4'000'000;

  // Block header offsets and flags.
  static constexpr uint32_t kOffFlags = 4, kOffTimeCode = 8, kOffVideoStatus = 24, kOffAudioSize = 64,
                            kOffAudioStatus = 76, kOffLeftPeak = 80, kOffRightPeak = 84, kOffVideoSize = 128,
                            kOffPictureCount = 148;
  static constexpr uint32_t kFlagEndOfAudio = 0x01, kFlagEndOfVideo = 0x20;
  static constexpr uint32_t kVideoStatusOverflow = 0x01;

  // Picture header: word 1's flags, and the picture types of bits 16-18.
  static constexpr uint32_t kPhdGop = 1u << 1, kPhdLastPicture = 1u << 4, kPhdLastOfGop = 1u << 5,
                            kPhdEndOfData = 1u << 6;
  static constexpr uint32_t kPictureI = 1, kPictureP = 2, kPictureB = 3;

  enum class State : uint8_t { kIdle, kStandby, kEncoding, kStopping, kDraining };

  State GetState() const { return m_state; }

  /// Standby: every frame period a block with the header alone (the host's meters read its peaks).
  void Standby();
  /// Starts an encode with `settings`: counters, time code and backlog begin anew.
  void Start(const EncoderSettings& settings);
  /// The next frame period makes the last picture and the end header; the blocks that follow drain the rest.
  /// Outside an encode the next block is a header with both end flags alone.
  void Stop();
  /// Ends at once: what was made and not delivered is dropped.
  void Abort();
  /// Changes the bit rates of a running encode (the real-time parameters).
  void UpdateRates(uint32_t videoBitRate, const AudioSettings& audio);

  /// One frame period.
  void Tick();
  /// Whether a posted read would get a block now.
  bool BlockDue() const;
  /// The next block, of at most `capacity` bytes (at least kHeaderBytes).
  std::vector<uint8_t> TakeBlock(uint32_t capacity);

  // What the board reports in its information block.
  uint32_t AudioStatus() const { return m_audioStatus; }   // 0 standby, 1 started, 2 stopped
  uint64_t VideoFrames() const { return m_videoFrames; }
  uint64_t AudioFrames() const { return m_audioFrames; }
  TimeCode StartTimeCode() const { return m_startTimeCode; }
  TimeCode StopTimeCode() const { return m_stopTimeCode; }
  TimeCode CurrentTimeCode() const { return TimeCodeOf(m_startFrame + m_frameCount); }

 private:
  struct Picture {
    std::array<uint32_t, 8> header{};
    uint32_t left = 0;          // data bytes not yet delivered
    bool headerSent = false;
  };

  void MakePicture(bool last);
  void MakeEndHeader();
  void MakeAudio();
  void Clear();
  TimeCode TimeCodeOf(uint64_t frames) const;

  State m_state = State::kIdle;
  EncoderSettings m_settings;
  uint32_t m_audioStatus = 0;
  uint64_t m_videoFrames = 0;      // pictures made
  uint64_t m_audioFrames = 0;      // frame periods of audio made
  uint64_t m_frameCount = 0;       // frame periods since the start, for the time code
  uint64_t m_startFrame = 0;       // the time code's frame count at the start
  TimeCode m_startTimeCode, m_stopTimeCode;
  uint32_t m_counter = 0;          // picture header continuity counter
  uint64_t m_videoCredit = 0;      // bit-rate remainders carried from period to period
  uint64_t m_audioCredit = 0;
  uint64_t m_audioBytesMade = 0;
  uint64_t m_blocks = 0;
  bool m_overflowed = false;
  std::deque<Picture> m_pictures;  // pictures whose data is not all delivered
  std::deque<uint8_t> m_video;
  std::deque<uint8_t> m_audio;
};

}  // namespace qv::board
