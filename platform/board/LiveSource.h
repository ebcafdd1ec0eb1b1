#pragma once
// The board's live input as the encoder sees it: one picture per frame period and the audio samples of the same
// time. What feeds it (the built-in test picture and tone, or a media file) is the machine description's choice.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/board/EncoderSettings.h"

namespace qv::board {

/// A picture to fill: 4:2:0, three planes with their strides, chroma half the width and half the height.
struct PictureView {
  uint8_t* plane[3] = {};
  int stride[3] = {};
  uint32_t width = 0, height = 0;
};

/// Sample rate of the board's audio input.
inline constexpr uint32_t kLiveSampleRate = 48000;

class LiveSource {
 public:
  virtual ~LiveSource() = default;
  /// The picture of frame period `frame` of the encode; `timeCode` is the period's time code, for a source that
  /// shows it.
  virtual void Picture(uint64_t frame, const TimeCode& timeCode, const PictureView& out) = 0;
  /// `count` stereo sample pairs from sample `first` of the encode on, 16-bit, left then right.
  virtual void Sound(uint64_t first, size_t count, int16_t* out) = 0;
  /// The source's own time code at frame period `frame` of the encode; none when the source has none there.
  /// Called on the firmware's thread beside Picture and Sound on the encode's: it must not touch what they change.
  virtual std::optional<TimeCode> TimeCodeAt(uint64_t frame) const = 0;
  /// Whether the source counts its time code in drop-frame numbering.
  virtual bool DropFrame() const = 0;
};

}  // namespace qv::board
