#pragma once
// The 32-byte picture header in front of every coded picture of a video elementary stream (the board writes it;
// the video file stream makes it from a file's start codes), and the reader that takes it from the input, keeps
// the previous picture's flags and checks the header's counter and frame-rate code.

#include <cstdint>

class CAVStream;

/// The board's picture header: eight little-endian words.
struct SPictureData {
  uint32_t Phd[8];

  uint32_t Counter() const { return Phd[0] & 0xFF; }
  bool SeqHead() const { return Phd[1] & 0x01; }
  bool GOP() const { return Phd[1] & 0x02; }
  bool EPoint() const { return Phd[1] & 0x04; }
  bool ChgBps() const { return Phd[1] & 0x08; }
  bool LastPic() const { return Phd[1] & 0x10; }
  bool LastPicGOP() const { return Phd[1] & 0x20; }
  bool EndOfData() const { return Phd[1] & 0x40; }
  uint32_t PicType() const { return (Phd[1] >> 16) & 0x07; }  // 1 I, 2 P, 3 B
  uint32_t TSdistance() const { return (Phd[1] >> 19) & 0x03; }
  uint32_t FramerateCode() const { return (Phd[2] >> 16) & 0x0F; }
  uint32_t Stuffing() const { return Phd[3]; }     // bytes that finish the previous picture
  uint32_t StuffLength() const { return Phd[4]; }  // bytes up to the next header
};
static_assert(sizeof(SPictureData) == 32);

namespace qv::stream {

enum PictureHeaderStatus : int32_t {
  kErrPictureHeaderContinuity = -31803,
  kErrPictureHeaderFrameRate = -31804,
};

/// Reads and checks the picture headers of one video input. Belongs to the thread that reads that input.
class PictureHeaderReader {
 public:
  /// What is kept of the picture before the current one.
  struct Flags {
    uint32_t lastPic = 0;
    uint32_t endOfData = 0;
    uint32_t lastPicGOP = 0;
    uint32_t picType = 1;  // an I picture until a header has been taken over
  };

  /// `traceChecks`: the counter of every header (and a frame-rate code refused) go to the trace as well; the
  /// frame period taken is traced either way.
  explicit PictureHeaderReader(bool traceChecks) : m_traceChecks(traceChecks) {}

  /// Forgets every header: no counter to continue, no frame period, the previous flags at their defaults.
  void Reset();
  /// Keeps the current header's flags as the previous picture's.
  void TakeCurrentFlags();

  /// Reads the next header: the input serves it for a read of kVideoReadPictureHeader (-32), possibly in
  /// several pieces. `*got` is 32 for a header and 0, with a warning, when the input had none (`*inputEnd`
  /// tells whether it has ended). An end-of-data header loses its picture type. Returns the input's error.
  [[nodiscard]] int32_t Read(CAVStream& input, uint32_t* got, uint32_t* inputEnd);
  /// Checks the header just read: its counter follows the last checked one (modulo 256), its frame-rate code is
  /// 1 to 8 and `frameRate` (frames per 10,000 s) is set; then the frame period is taken from `frameRate`.
  /// kErrPictureHeaderContinuity or kErrPictureHeaderFrameRate, logged, when not.
  [[nodiscard]] int32_t Check(uint32_t frameRate);

  const SPictureData& Current() const { return m_current; }
  const Flags& Previous() const { return m_previous; }
  /// 90 kHz ticks of one frame, from the last header checked.
  uint32_t FramePeriod() const { return m_framePeriod; }
  /// The current picture is an I or a P picture.
  bool IsReference() const { return m_current.PicType() == 1 || m_current.PicType() == 2; }

 private:
  static constexpr uint16_t kNoCounter = 0xFFFF;

  void Dump() const;

  SPictureData m_current{};
  Flags m_previous;
  uint16_t m_prevCounter = kNoCounter;
  uint32_t m_framePeriod = 0;
  bool m_traceChecks;
};

}  // namespace qv::stream
