#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/board/LiveSource.h"
#include "platform/board/TimeCodeCount.h"

namespace qv::board {

/// A media file as the board's live input (libavformat, libavcodec, libswscale, libswresample): its first video
/// stream decoded and scaled to the picture size, its first audio stream decoded and converted to 48 kHz 16-bit
/// stereo, both looped together on the file's play time, so that the input never runs dry and the sync holds from
/// loop to loop. The picture of frame period k is the file's picture shown at k periods from the start, chosen in
/// the file's own time base (frames are repeated or skipped to the board's rate). A file without audio gives
/// silence; one without video, black. Its time code is `firstTimeCode` at period 0 (none: it has none), one frame a
/// period, drop-frame with `dropFrame` at 29.97 Hz. Not thread-safe: the encode's worker reads it (TimeCodeAt and
/// DropFrame excepted).
class MediaFileSource final : public LiveSource {
 public:
  ~MediaFileSource() override;

  /// Opens `path` for pictures of `width` x `height` at rateNum/rateDen frames a second; null with the reason in
  /// *why when it has neither a video nor an audio stream that can be decoded.
  static std::unique_ptr<MediaFileSource> Open(const std::string& path, uint32_t width, uint32_t height,
                                               uint32_t rateNum, uint32_t rateDen, std::string* why,
                                               std::optional<TimeCode> firstTimeCode = TimeCode{},
                                               bool dropFrame = false);

  void Picture(uint64_t frame, const TimeCode& timeCode, const PictureView& out) override;
  void Sound(uint64_t first, size_t count, int16_t* out) override;
  std::optional<TimeCode> TimeCodeAt(uint64_t frame) const override { return m_timeCode.At(frame); }
  bool DropFrame() const override { return m_timeCode.numbering.dropFrame; }

 private:
  struct Av;
  MediaFileSource();
  std::unique_ptr<Av> m_av;
  SourceTimeCode m_timeCode;
};

}  // namespace qv::board
