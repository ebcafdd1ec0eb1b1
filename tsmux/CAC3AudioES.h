#pragma once
// The AC-3 input of the transport-stream multiplexer: whole AC-3 syncframes at 48, 44.1 or 32 kHz, at most 4096
// bytes of them per private-stream-1 PES, with the PTS of the first frame that starts in it.

#include <cstdint>
#include <memory>

#include "stream/AudioFileReaders.h"
#include "stream/es/CAC3AudioES.h"

class CAudioPES;

enum TsAC3InputStatus : int32_t {
  kErrTsAC3ReadInWriteMode = -31117,
  kErrTsAC3InvalidAudio = -31118,
  kErrTsAC3TooSmallStream = -31149,
  kErrTsAC3SrcAlloc = -21154,
  kErrTsAC3RateNotSupported = -31110,
  kErrTsAC3DualMono = -31111,
  kErrTsAC3PESAlloc = -21150,
  kErrTsAC3MultiAreaAlloc = -21475,
  kErrTsAC3InvalidData = -31539,
  kErrTsAC3ReadBufferAlloc = -21138,
  // Streams of a later syntax (E-AC-3, bsid above 8) carry frames that the frame tables do not size.
  kErrTsAC3Bsid = -31122,
};

/// Largest payload of one audio PES.
constexpr uint32_t kTsAudioPESPayload = 4096;

/// The transport-stream packer of AC-3: keeps the PTS with its fractional remainder and the first-PES flag from
/// call to call. Used by one thread.
class CAC3TSSrc {
 public:
  /// `*status` is 0 or the logged refusal (a rate other than 48, 44.1, 32 kHz; the 1+1 channel mode).
  CAC3TSSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channelType, const SAC3VOBParam& param,
            int32_t* status);

  uint32_t GetHeaderSize() const { return m_isFirstPES ? 18 : 14; }
  /// Reads whole frames from `es` (at most 4096 bytes) and opens `pes` on one PES of them; nothing read gives 0
  /// and no PES, the end flag telling whether the stream is over.
  [[nodiscard]] int32_t Read(CAVStream* es, CAudioPES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                             uint32_t samplesPerFrame);
  /// Writes the header for `bytes` payload bytes; a shortfall of 1 to 8 bytes becomes header stuffing and
  /// `*stuffing` comes back 0, a larger one is dropped (the PES is simply shorter).
  void MakePESHeader(uint8_t* header, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing) const;

  uint64_t CurrentPTS() const { return m_CurrentPTS; }
  void Dump() const;

 private:
  uint8_t m_regHeader[18] = {};
  uint32_t m_udwByteOfPrevPESFramePiece = 0;
  uint32_t m_udwPTSOfFrame = 0;
  uint32_t m_udwPTSRemOfFrame = 0;
  uint32_t m_isFirstPES = 1;
  uint64_t m_CurrentPTS = 0;  // written modulo 2^33
  uint32_t m_udwPTSRemAcc = 0;
  uint32_t m_udwPTSRemDiv = 0;
  uint32_t m_udwSampleRate = 0;
};

namespace qv::tsmux {

/// What the two audio packers share.
/// Writes a PTS field with the prefix '0010': the clock modulo 2^33.
void PutAudioPTS(uint8_t* out, uint64_t pts);
/// Advances `*pts` by `frames` frames of `ticks` whole ticks and `rem` / rate of a tick, `*acc` keeping the
/// fraction below the rate.
void AdvanceAudioPTS(uint64_t* pts, uint32_t* acc, uint32_t ticks, uint32_t rem, uint32_t rate, uint32_t frames);
/// Frames begun in `bytes` of payload after the `*carried` bytes that finish the previous PES's last frame;
/// `*carried` becomes what this PES's last frame leaves for the next one.
uint32_t CountBegunFrames(uint32_t bytes, uint32_t bytesPerFrame, uint32_t* carried);
/// Ends a PES header of `length` bytes for `bytes` payload bytes: a shortfall of 1 to 8 bytes becomes header stuffing
/// (a padding packet on the audio PID would be taken for a broken PES) and `*stuffing` comes back 0; then the
/// packet length.
void FinishAudioHeader(uint8_t* header, uint32_t length, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing);
/// Puts the header in front of the payload and opens `pes` on the PES (`frames` frames of `samplesPerFrame`, first
/// PTS `pts`); the payload is taken over. A failed allocation gives `allocCode`. `*handedOver` tells whether the
/// PES reached `pes` (whatever its Open answered): only then do its frames count on the clock.
[[nodiscard]] int32_t OpenAudioPES(const uint8_t* header, uint32_t headerSize, std::unique_ptr<CPluralArea> area,
                                   CAudioPES* pes, uint32_t frames, uint32_t samplesPerFrame, uint64_t pts,
                                   uint32_t bytesPerFrame, int32_t allocCode, const char* stuffingTrace,
                                   bool* handedOver);
/// Copies up to `size` first bytes of `area` into `out`; gives the count copied.
[[nodiscard]] int32_t CopyAreaHead(CPluralArea* area, uint8_t* out, uint32_t size, uint32_t* copied);
/// Whether the stream has no bytes at all (an audio file of nothing ends without a header to read).
bool IsEmptyFile(CStream& stream);

/// The multiplexer's AC-3 source: the stream pipeline's AC-3 source with the transport-stream read. Read mode
/// only; one thread.
class CAC3AudioES : public ::CAC3AudioES {
 public:
  CAC3AudioES() = default;
  ~CAC3AudioES() override;

  /// One PES into `pes`, or none. `*isEnd` is 1 once the stream is over; the packer is then dropped.
  [[nodiscard]] int32_t ReadForTS(CAudioPES* pes, uint32_t* isEnd);
  /// Drops the packers and closes the stream wrapper. Returns 0.
  int32_t Close();

  const CAC3TSSrc* TSSrc() const { return m_pTSSrc.get(); }

 private:
  uint32_t m_udwTSByteOfFrame = 0;  // nominal frame bytes (the shorter at 44.1 kHz)
  std::unique_ptr<CAC3TSSrc> m_pTSSrc;
};

/// The multiplexer's AC-3 file reader: 48, 44.1 and 32 kHz, and a frame read for 44.1 kHz, whose frames differ
/// in size. The plain read (48 and 32 kHz) is the stream pipeline's.
class CNAC3AudioFileStream : public ::CNAC3AudioFileStream {
 public:
  CNAC3AudioFileStream() = default;
  ~CNAC3AudioFileStream() override = default;

  /// Whole frames, at most 4096 bytes of them, from at most 8192 bytes read. A last frame that the file cuts
  /// short is dropped with a warning.
  [[nodiscard]] int32_t ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) override;
  /// The stream pipeline's framed read; an empty file gives nothing and the end flag.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;

  /// Syncframe bytes for (fscod 0-2, frmsizecod 0-37); 0 for anything else.
  static uint32_t SyncFrameBytes(uint32_t fscod, uint32_t frmsizecod);

 protected:
  [[nodiscard]] int32_t Prepare() override;
};

}  // namespace qv::tsmux
