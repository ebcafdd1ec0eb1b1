#pragma once
// The video inputs of the stream threads: the MPEG-2 video elementary stream over the board's video stream, for
// VOB and elementary-stream output or for the program-stream multiplexer.

#include <cstdint>

class CEncObject;
class CEncParam;
class CEncStatus;
class CStream;
struct SPSParams;

namespace qv::manager {

enum VideoInputStatus : int32_t {
  kErrAllocVideoInput = -21229,
  kErrIllegalVideoFormat = -31605,
};

/// Frames per 10,000 s of a video format (SqvQVVideoParam::fuwType): 0 NTSC, 1 PAL; 0 for any other.
uint32_t VideoFormatFrameRate(uint16_t format);

}  // namespace qv::manager

/// Creates the video object on `input` (opened in read mode) and publishes it in pInVideo; the frame rate comes
/// from the job's video format, isDeleteSequenceEnd from its encoder parameters. With `ps`, the video's start PTS
/// and the multiplexer's video fields (frame rate, bit rate, VOB and cell ids, start PTM) are filled as well.
/// Returns 0, kErrAllocVideoInput, kErrIllegalVideoFormat, or the failure of the parameter read or the open;
/// on failure nothing is published and the object is deleted.
[[nodiscard]] int32_t CreateInputMPEG2_VIDEO(CEncObject* object, CEncParam* param, CEncStatus* status,
                                             CStream* input, SPSParams* ps);
/// The same with the program-stream flavour of the video object.
[[nodiscard]] int32_t CreateInputMPEG2_VIDEO_forPS(CEncObject* object, CEncParam* param, CEncStatus* status,
                                                   CStream* input, SPSParams* ps);
