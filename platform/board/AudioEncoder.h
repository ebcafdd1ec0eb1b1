#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/board/BoardStatus.h"
#include "platform/board/CodingPlan.h"

namespace qv::board {

/// The board's audio coder as an AudioPlan says: AC-3 (libavcodec's ac3) with its bit rate, channels, dialogue
/// normalisation and bit-stream flags; MPEG-1 Layer II (libavcodec's mp2) with its bit rate and mode, and the
/// emphasis, copyright and original bits set in every frame header; or LPCM as 16-bit big-endian samples. It takes
/// 16-bit stereo sample pairs at 48 kHz, resamples them to the plan's rate (44.1 or 32 kHz) when it is another, and
/// codes whole frames as they fill; a mono plan codes the left channel. The coder's delay (what a decoder puts
/// before the first input sample: 256 samples for AC-3, 481 for Layer II) is taken out by leaving out as many
/// samples at the start, so that a sound decodes at the time stamp of the instant it was made. Not thread-safe.
class AudioEncoder {
 public:
  AudioEncoder();
  ~AudioEncoder();
  AudioEncoder(const AudioEncoder&) = delete;
  AudioEncoder& operator=(const AudioEncoder&) = delete;

  [[nodiscard]] BoardStatus Open(const AudioPlan& plan, std::string* why);
  /// Adds `count` stereo pairs; coded bytes are appended to *out.
  [[nodiscard]] BoardStatus Add(const int16_t* stereo, size_t count, std::vector<uint8_t>* out);
  /// Codes the samples of an unfinished frame, filled up with silence, and what the coder holds back.
  [[nodiscard]] BoardStatus Flush(std::vector<uint8_t>* out);

 private:
  struct Av;
  [[nodiscard]] BoardStatus Code(const int16_t* stereo, size_t count, std::vector<uint8_t>* out);
  [[nodiscard]] BoardStatus CodeFrame(const int16_t* stereo, std::vector<uint8_t>* out);
  static constexpr int kInputRate = 48000;
  [[nodiscard]] BoardStatus Drain(std::vector<uint8_t>* out);

  AudioPlan m_plan;
  std::unique_ptr<Av> m_av;
  std::vector<int16_t> m_pending;  // stereo pairs of the frame being filled
  size_t m_skip = 0;               // samples still to leave out for the coder's delay
};

}  // namespace qv::board
