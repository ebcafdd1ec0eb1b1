#pragma once
// The video input of the transport-stream multiplexer: an MPEG-2 video elementary-stream file, read picture by
// picture through the picture headers that CNVideoFileStream makes from its start codes, handed to the video
// packetiser one picture per PES with both time stamps.

#include <cstdint>
#include <deque>
#include <memory>

#include "stream/CAVStream.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/PictureHeaderReader.h"
#include "stream/es/VideoPESAssembler.h"
#include "stream/es/VideoPESForm.h"
#include "stream/files/CNVideoFileStream.h"
#include "tsmux/STSParam.h"

class CMultiPluralArea;
class CVideoPES;

enum TsVideoInputStatus : int32_t {
  kErrTsVideoNotReadMode = -31123,
  kErrTsVideoResultUnknown = -31124,
  kErrTsVideoContinuity = qv::stream::kErrPictureHeaderContinuity,  // -31803
  kErrTsVideoFrameRate = qv::stream::kErrPictureHeaderFrameRate,    // -31804
  kErrTsVideoHeaderAlloc = -21157,
  kErrTsVideoPESAreaAlloc = -21158,
  kErrTsVideoMultiAreaAlloc = -21159,
  kErrTsVideoScanStreamAlloc = -21271,
  kErrTsVideoStreamAlloc = -21272,
  kErrTsVideoInputAlloc = -21273,
  kErrTsVideoNoSequenceHeader = -31749,
  // Only 25 Hz and 29.97 Hz have a frame duration and a start time in the multiplex.
  kErrTsVideoUnsupportedFrameRate = -31750,
};

/// PES attribute bits handed to CVideoPES with each picture: the video packets' bits of the stream pipeline.
constexpr uint32_t kTsVideoAttrGOPStart = kVideoAttrGOPStart;
constexpr uint32_t kTsVideoAttrGOPEnd = kVideoAttrGOPEnd;
constexpr uint32_t kTsVideoAttrRefEnd = kVideoAttrRefEnd;
constexpr uint32_t kTsVideoAttrEndOfData = kVideoAttrEndOfData;
constexpr uint32_t kTsVideoAttrRefEnd2 = kVideoAttrRefEnd2;
constexpr uint32_t kTsVideoAttrRefEnd3 = kVideoAttrRefEnd3;

/// Bytes of every video PES header: start code, length 0, flags, PTS and DTS.
constexpr uint32_t kTsVideoPESHeaderSize = 19;

namespace qv::tsmux {

/// The multiplexer's MPEG-2 video source. It has a name of the stream pipeline's video source because it
/// plays that part here; it lives in this namespace since both are linked into one program.
///
/// Read mode only (Open without an output stream). Each successful ReadForTS hands over one coded picture, or
/// nothing while the input has no whole picture yet. The payloads come from the stream pipeline's
/// VideoPESAssembler, asked for one picture at a time; this class writes the transport stream's PES header.
/// Each picture is presented the TSdistance of its own picture header after its decoding (the display order of
/// its GOP, as CNVideoFileStream gives it), whatever its type. Time stamps are kept in 64 bits and written
/// modulo 2^33. Used by the multiplexer's main thread only.
class CMPEG2VideoES : public CAVStream, private qv::stream::VideoPESForm {
 public:
  /// The parameter block, set and read as a whole.
  struct Param {
    uint32_t isDeleteSequenceEnd;  // [0]: end at the last picture's stuffing (the multiplexer sets 0)
    uint32_t isPESPriority;        // [1]: bit 6 of the PES flags byte
    uint32_t isOriginalOrCopy;     // [2]: original_or_copy
    uint32_t udwDecodingBase;      // [3]: the first DTS is this less one frame
  };

  CMPEG2VideoES();
  ~CMPEG2VideoES() override;

  /// Read mode when `destination` is null; a second Open fails with the wrapper's -31410.
  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* destination = nullptr);
  /// Frees a picture in progress; every member but the frame rate back to its default.
  void Close();

  int32_t SetFrameRate(uint32_t rate) { m_udwFrameRate = rate; return 0; }
  int32_t GetFrameRate(uint32_t* rate) const { *rate = m_udwFrameRate; return 0; }
  int32_t GetParam(Param* out) const { *out = m_Param; return 0; }
  int32_t SetParam(const Param* in) { m_Param = *in; return 0; }

  /// One picture as one PES into `pes` (opened on it), or none. `*isEnd` is 1 once the file has ended; the call
  /// that sets it still delivers the last picture, sequence end code included.
  [[nodiscard]] int32_t ReadForTS(CVideoPES* pes, uint32_t* isEnd);

  /// The bytes of one picture (header pieces not included); no area or 0 bytes: nothing yet.
  [[nodiscard]] int32_t MakePES_FIFOForTS(CMultiPluralArea** area, uint32_t* bytes, uint32_t* frames,
                                          uint32_t* attribute, uint32_t* isEnd);
  /// Advances the time stamps and writes the 19-byte header into `header` (29 bytes of room).
  int32_t MakePESHeaderForTS(uint8_t* header, uint32_t* headerSize, uint32_t* padding, uint32_t bytes,
                             uint32_t attribute);

  uint64_t GetPTS() const { return m_PTS; }
  uint64_t GetDTS() const { return m_DTS; }
  uint32_t FrameTicks() const { return m_pes.Header().FramePeriod(); }
  void Dump() const;

 private:
  void ResetState();
  /// The payload bytes of one picture: its video, then the stuffing that finishes it (its size comes with the
  /// next picture's header).
  uint32_t PictureRequest() const;

  // One picture per PES (VideoPESForm).
  uint32_t FrameRate() const override { return m_udwFrameRate; }
  bool DeletesSequenceEnd() const override { return m_Param.isDeleteSequenceEnd != 0; }
  bool TracesSteps() const override { return false; }
  [[nodiscard]] int32_t OnPictureHeader(uint32_t* request) override;
  uint32_t NextChunk(uint32_t* /*request*/, bool /*gopStart*/) override { return m_pes.RestSize(); }
  void OnChunkRead(bool /*videoSection*/, uint32_t /*got*/) override {}
  void OnStuffingEnd() override {}
  void OnGOPEnd() override {}
  [[nodiscard]] int32_t OnDeliver(uint32_t /*readSize*/) override { return 0; }

  uint32_t m_udwFrameRate = 0;  // frames per 10,000 s
  Param m_Param{};
  uint32_t m_isReadMode = 1;
  CStream* m_pStream = nullptr;
  qv::stream::VideoPESAssembler m_pes;
  // 64-bit clocks: they go on past 2^32 ticks (13 h 15 min) and are written modulo 2^33.
  uint64_t m_PTS = 0;
  uint64_t m_DTS = 0;
  bool m_hasDTS = false;
  // TSdistance of each picture whose header has been read and whose PES is not made yet: the header of the
  // next picture is read before a picture's PES is made.
  std::deque<uint8_t> m_distances;
};

/// What the video preparation learns from the first sequence header.
struct VideoInputInfo {
  uint32_t udwFrameRate = 0;  // 250000 or 299700
  uint32_t udwBitRate = 0;    // bit/s
  uint32_t udwStartPTM = 0;   // 90 kHz, the first picture shown: 20762 at 25 Hz, 20165 at 29.97 Hz with B pictures
};

/// Prepares the video input of a job: opens `fileName` as a CNVideoFileStream, reads the frame rate and bit
/// rate of the first sequence header, creates and opens the source with the decoding base 20762 or 20165 (the
/// first DTS one frame earlier), and fills dbFrameRate, udwStartPTM (the first presentation time, which the
/// audio inputs take as theirs) and udwVideoBitRate of `param`. On success `*source` and `*stream` are the
/// caller's (the source reads the stream: destroy the source first). Frame rates other than 25 and 29.97 Hz
/// are refused with kErrTsVideoUnsupportedFrameRate.
[[nodiscard]] int32_t PrepareMPEG2VideoInput(const char* fileName, STSParam* param, VideoInputInfo* info,
                                             std::unique_ptr<CMPEG2VideoES>* source,
                                             std::unique_ptr<CNVideoFileStream>* stream);

/// The frame-rate byte and the three bit-rate bytes that follow the first sequence header start code of the
/// file (bytes 7 to 10 after 00 00 01 B3); kErrTsVideoNoSequenceHeader when there is none.
[[nodiscard]] int32_t ScanSequenceHeader(const char* fileName, uint8_t bytes[4]);

/// bit_rate_value of a sequence header, times 400: (b8 x 256 + b9) x 4 + (b10 >> 6).
inline uint32_t SequenceBitRate(uint8_t b8, uint8_t b9, uint8_t b10) {
  return ((uint32_t{b8} * 256 + b9) * 4 + (uint32_t{b10} >> 6)) * 400;
}

}  // namespace qv::tsmux
