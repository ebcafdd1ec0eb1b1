#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/board/BoardStatus.h"
#include "platform/board/CodingPlan.h"
#include "platform/board/LiveSource.h"

namespace qv::board {

/// One coded picture as the encoder gave it, in coded order.
struct CodedPicture {
  std::vector<uint8_t> data;  // from its sequence or GOP header, if any, to the end of its last slice
  uint32_t type = 0;          // 1 I, 2 P, 3 B
  uint64_t display = 0;       // its frame number in display order
  bool sequenceHeader = false, gop = false;
  uint32_t quantiser = 0;     // the picture's quantiser scale
};

/// The MPEG-2 video encoder (libavcodec's mpeg2video) set up exactly as a VideoPlan says: picture size, frame rate,
/// aspect ratio, field order, rate control and VBV, GOP length and reference distance, closed GOPs, matrices and
/// quantiser bounds. The GOP headers' time codes are the caller's to write. Not thread-safe: one thread codes.
class VideoCoder {
 public:
  VideoCoder();
  ~VideoCoder();
  VideoCoder(const VideoCoder&) = delete;
  VideoCoder& operator=(const VideoCoder&) = delete;

  /// kBoardOk, or kBoardErrEncoder with the reason in *why.
  [[nodiscard]] BoardStatus Open(const VideoPlan& plan, std::string* why);
  /// A picture to fill for the next Encode; valid until then.
  PictureView Input();
  /// Codes the picture filled through Input as frame `frame` (counted from 0); `intra` forces an I picture, as do
  /// the frames that begin a GOP, every N from the first. Pictures that come out
  /// (the encoder reorders, so none or several) are appended to *out.
  [[nodiscard]] BoardStatus Encode(uint64_t frame, bool intra, std::vector<CodedPicture>* out);
  /// Codes what the encoder holds back.
  [[nodiscard]] BoardStatus Flush(std::vector<CodedPicture>* out);

 private:
  struct Av;
  [[nodiscard]] BoardStatus Drain(std::vector<CodedPicture>* out);
  std::unique_ptr<Av> m_av;
};

}  // namespace qv::board
