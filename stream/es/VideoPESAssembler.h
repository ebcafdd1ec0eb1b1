#pragma once
// The state machine that gathers the payload of one video PES packet from a video elementary stream in the
// board's form: a picture header before every coded picture, then the stuffing that finishes the picture before
// it, then the picture's video. Shared by the DVD, program-stream and transport-stream forms of the video
// input, which differ only in what VideoPESForm decides.

#include <cstdint>

#include "stream/es/PictureHeaderReader.h"

class CAVStream;
class CMultiPluralArea;
class CPluralArea;

namespace qv::stream {

class VideoPESForm;

/// Where a packet in progress waits when the input has nothing more for now.
enum class VideoResumePoint : uint16_t {
  kNewPacket = 0,      // no packet in progress
  kPictureHeader = 1,  // the packet waits for the next picture header
  kPictureData = 2,    // the packet waits for the rest of a section (video or stuffing) of a picture
};

/// What one Gather call hands out.
struct VideoPayload {
  CMultiPluralArea* area = nullptr;  // the caller's; null: nothing this time
  uint32_t dataSize = 0;             // 0: nothing this time (an area, if any, is empty)
  uint32_t frameCount = 0;           // pictures finished in the payload
  uint32_t attribute = 0;            // kVideoAttr... bits
};

/// Gathers payloads one call at a time. A call never waits for the input: when the input has nothing more, the
/// packet in progress is kept with its resume point and the call hands out nothing. The input must serve a
/// read of kVideoReadPictureHeader (-32) with the next picture header, and deliver other reads whole or not at
/// all before its end. Used by the one thread that reads the input.
class VideoPESAssembler {
 public:
  /// What differs between the classes that use an assembler, fixed for its life.
  struct Setup {
    int32_t errMultiAreaAlloc;  // the payload's area could not be made
    int32_t errResultUnknown;   // a resume point out of range
    /// The stream pipeline's forms trace the header checks and the start of the last stuffing as well.
    bool traceDetails;
    /// A read cut short by the input's end counts as the whole request (the program-stream multiplexer's
    /// buffer accounting expects so), or only as the bytes that came.
    bool shortReadCountsRequest;
  };

  explicit VideoPESAssembler(const Setup& setup);
  ~VideoPESAssembler();
  VideoPESAssembler(const VideoPESAssembler&) = delete;
  VideoPESAssembler& operator=(const VideoPESAssembler&) = delete;

  /// Frees a packet in progress and starts again before the first picture header, the first PES due.
  void Reset();

  /// Gathers the next payload of at most about `request` bytes (the form may change it on the way) from `input`.
  /// `*isEnd` (0 on entry) becomes 1 once the input has ended or the stream's last picture is in; the call that
  /// sets it may still hand out a payload. Returns 0 or the first negative status (input, area, header check or
  /// form), which leaves `*out` empty.
  [[nodiscard]] int32_t Gather(CAVStream& input, VideoPESForm& form, uint32_t request, VideoPayload* out,
                               uint32_t* isEnd);

  const PictureHeaderReader& Header() const { return m_header; }
  /// No PES header has been written yet: the previous picture's flags are not taken over from the headers.
  bool IsFirstPES() const { return m_isFirstPES; }
  void SetFirstPES(bool first) { m_isFirstPES = first ? 1 : 0; }
  VideoResumePoint ResumePoint() const { return m_resume; }
  /// Bytes counted into the payload in progress.
  uint32_t ReadSize() const { return m_readSize; }
  /// Bytes still to read of the current section.
  uint32_t RestSize() const { return m_restSize; }
  /// Video bytes of the current picture.
  uint32_t VideoSize() const { return m_videoSize; }
  /// Stuffing bytes of the current header, or kHeaderDue while the next header is still to be read.
  uint32_t StuffingSize() const { return m_stuffingSize; }

  static constexpr uint32_t kHeaderDue = 0xFFFFFFFF;

 private:
  [[nodiscard]] int32_t ReadPictureHeader(CAVStream& input, VideoPESForm& form, uint32_t* request, uint32_t* got,
                                          uint32_t* inputEnd);
  /// Reads `chunk` bytes of the current section and applies the section's end.
  [[nodiscard]] int32_t ReadSection(CAVStream& input, VideoPESForm& form, uint32_t chunk, CPluralArea** piece,
                                    uint32_t* got, uint32_t* frameCount, uint32_t* attribute, uint32_t* isEnd,
                                    uint32_t* inputEnd);
  /// Sets the bits of the picture just finished (the previous picture's flags).
  void SetAttribute(VideoPESForm& form, uint32_t* attribute);
  /// Counts one more reference picture finished in the packet.
  static void ReferenceEnd(uint32_t* attribute);

  Setup m_setup;
  PictureHeaderReader m_header;
  VideoResumePoint m_resume = VideoResumePoint::kNewPacket;
  CMultiPluralArea* m_pSavedArea = nullptr;  // owned while a packet waits
  uint32_t m_savedAttribute = 0;
  uint32_t m_savedFrameCount = 0;
  uint32_t m_isFirstPES = 1;
  uint32_t m_isStuffingSection = 0;
  uint32_t m_readSize = 0;
  uint32_t m_restSize = 0;
  uint32_t m_videoSize = 0;
  uint32_t m_stuffingSize = kHeaderDue;
};

}  // namespace qv::stream
