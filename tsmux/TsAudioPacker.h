#pragma once
// What the AC-3 and MPEG audio packers of the transport stream share: the PTS clock with its fractional remainder,
// the piece of a frame carried from one PES into the next, the first-PES flag, the end of the PES header and the
// hand-over of one PES.

#include <cstdint>
#include <memory>

class CAudioPES;
class CPluralArea;

/// Largest payload of one audio PES.
constexpr uint32_t kTsAudioPESPayload = 4096;

namespace qv::tsmux {

/// Advances `*pts` by `frames` frames of `ticks` whole ticks and `rem` / rate of a tick, `*acc` keeping the
/// fraction below the rate.
void AdvanceAudioPTS(uint64_t* pts, uint32_t* acc, uint32_t ticks, uint32_t rem, uint32_t rate, uint32_t frames);
/// Ends a PES header of `length` bytes for `bytes` payload bytes: a shortfall of 1 to 8 bytes becomes header stuffing
/// (a padding packet on the audio PID would be taken for a broken PES) and `*stuffing` comes back 0; then the
/// packet length.
void FinishAudioHeader(uint8_t* header, uint32_t length, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing);

/// The state one packer keeps from call to call, and the last step of its read. Used by one thread.
class TsAudioPacker {
 public:
  virtual ~TsAudioPacker() = default;

  /// Writes the header for `bytes` payload bytes; a shortfall of 1 to 8 bytes becomes header stuffing and
  /// `*stuffing` comes back 0, a larger one is dropped (the PES is simply shorter).
  virtual void MakePESHeader(uint8_t* header, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing) const = 0;

  uint64_t CurrentPTS() const { return m_CurrentPTS; }
  void Dump() const;

 protected:
  /// The clock of one frame of `samplesPerFrame` samples at `rate` Hz in 90 kHz ticks, with the remainder the
  /// packer carries so that the time stamps do not drift.
  void SetFrameClock(uint32_t samplesPerFrame, uint32_t rate);
  /// Makes the PES of `bytes` payload bytes (`requested` asked for) in front of `area`, opens `pes` on it and
  /// moves the clock by its `frames`; the payload is taken over. A failed allocation gives `allocCode`.
  [[nodiscard]] int32_t PackPES(std::unique_ptr<CPluralArea> area, uint32_t bytes, uint32_t requested,
                                uint32_t frames, CAudioPES* pes, uint32_t bytesPerFrame, uint32_t samplesPerFrame,
                                int32_t allocCode, const char* stuffingTrace);

  uint32_t m_udwByteOfPrevPESFramePiece = 0;
  uint32_t m_udwPTSOfFrame = 0;
  uint32_t m_udwPTSRemOfFrame = 0;
  uint32_t m_isFirstPES = 1;
  uint64_t m_CurrentPTS = 0;  // written modulo 2^33
  uint32_t m_udwPTSRemAcc = 0;
  uint32_t m_udwPTSRemDiv = 0;
  uint32_t m_udwSampleRate = 0;

 private:
  /// Puts the header in front of the payload and opens `pes` on the PES; once `pes` has it (whatever its Open
  /// answered) the clock moves by its frames.
  [[nodiscard]] int32_t HandOver(const uint8_t* header, uint32_t headerSize, std::unique_ptr<CPluralArea> area,
                                 CAudioPES* pes, uint32_t frames, uint32_t samplesPerFrame, uint32_t bytesPerFrame,
                                 int32_t allocCode, const char* stuffingTrace);
};

}  // namespace qv::tsmux
