#pragma once
// Decompressed frames of one video stream as packed bottom-up RGB DIBs (AVIStreamGetFrame's PGETFRAME).
//
// Reading frame after frame decodes on without seeking; any other frame seeks to the key frame at or before it
// (or decodes on, when that is nearer) and decodes forward to it. The decoder uses the machine's cores as ffmpeg
// does; the colour conversion follows the frame's own colour range and matrix, as ffmpeg's scale filter does, so
// that a frame here is the frame `ffmpeg -pix_fmt bgr24` writes, stored bottom-up.

#include <cstdint>
#include <memory>

#include "platform/media/AviFileObject.h"
#include "platform/media/MediaSource.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct SwsContext;

namespace qv::media {

class FrameDecoder {
 public:
  /// A decoder of video stream `index` of `file` into DIBs of `wanted` (null: the stream's default, 24-bit RGB or
  /// 32-bit when the stream's own frames are). Null when the stream has no decoder here, when `wanted` asks for
  /// anything but uncompressed 24- or 32-bit RGB of the stream's size, or when the file cannot be read.
  [[nodiscard]] static std::unique_ptr<FrameDecoder> Open(std::shared_ptr<const AviFileObject> file, int index,
                                                          const BITMAPINFOHEADER* wanted);
  ~FrameDecoder();
  FrameDecoder(const FrameDecoder&) = delete;
  FrameDecoder& operator=(const FrameDecoder&) = delete;

  /// The DIB of frame `position` (a stream position, dwStart onwards): its header, then the rows. It stays valid
  /// until the next call or the decoder's end. Null when the position is outside the stream or decoding fails.
  [[nodiscard]] const BITMAPINFOHEADER* GetFrame(int64_t position);

 private:
  FrameDecoder(std::shared_ptr<const AviFileObject> file, int index, std::unique_ptr<MediaSource> source);

  /// Decodes from the current position until frame `position`, converting it (or, when the stream has no frame
  /// of that number, the last one before it) into the DIB. False when decoding fails, or, with `overshot`, when
  /// the first frame decoded is already past the position (*overshot is then set).
  [[nodiscard]] bool DecodeTo(int64_t position, bool* overshot);
  [[nodiscard]] bool Seek(int64_t position);
  /// The decoder's next frame into m_frame: 0, AVERROR_EOF after the last, or a decoding error.
  [[nodiscard]] int NextFrame();
  [[nodiscard]] bool Convert(const AVFrame* frame);

  std::shared_ptr<const AviFileObject> m_file;
  int m_index;
  std::unique_ptr<MediaSource> m_source;
  AVCodecContext* m_decoder = nullptr;
  SwsContext* m_scaler = nullptr;
  AVPacket* m_packet = nullptr;
  AVFrame* m_frame = nullptr;
  AVFrame* m_earlier = nullptr;  // the last frame decoded up to the one sought (number m_earlierNumber)
  AVFrame* m_ahead = nullptr;    // a frame decoded past the one sought, held for its turn (m_aheadNumber)
  int64_t m_earlierNumber = -1;
  int64_t m_aheadNumber = -1;
  int64_t m_start = 0;
  int64_t m_length = 0;
  int64_t m_decoded = -1;    // number of the last frame the decoder gave; m_start - 1 before the first
  int64_t m_converted = -1;  // number of the frame in the DIB; -1 when none
  bool m_numbered = true;    // m_decoded is a frame's true number, so the next frame without a time stamp follows
  bool m_drained = false;    // the demuxer is at the end and the decoder has been told so
  // The DIB: the header at m_dib, the rows right after it, which start on a 64-byte boundary for the converter.
  uint8_t* m_buffer = nullptr;
  BITMAPINFOHEADER* m_dib = nullptr;
  uint8_t* m_bits = nullptr;
  int m_pixelFormat = -1;  // AVPixelFormat of the DIB's rows
  // What m_scaler converts from, and the colour details it was last given.
  int m_sourceWidth = 0;
  int m_sourceHeight = 0;
  int m_sourceFormat = -1;
  bool m_fullRange = false;
  int m_colorspace = -1;
};

}  // namespace qv::media
