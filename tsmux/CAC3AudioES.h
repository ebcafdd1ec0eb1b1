#pragma once
// The AC-3 input of the transport-stream multiplexer: whole AC-3 syncframes at 48, 44.1 or 32 kHz, at most 4096
// bytes of them per private-stream-1 PES, with the PTS of the first frame that starts in it.

#include <cstdint>
#include <memory>

#include "stream/es/CAC3AudioES.h"
#include "stream/files/CNAC3AudioFileStream.h"
#include "tsmux/TsAudioPacker.h"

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
class CAC3TSSrc : public qv::tsmux::TsAudioPacker {
 public:
  /// `*status` is 0 or the logged refusal (a rate other than 48, 44.1, 32 kHz; the 1+1 channel mode).
  CAC3TSSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channelType, const SAC3VOBParam& param,
            int32_t* status);

  uint32_t GetHeaderSize() const { return m_isFirstPES ? 18 : 14; }
  /// Reads whole frames from `es` (at most 4096 bytes) and opens `pes` on one PES of them; nothing read gives 0
  /// and no PES, the end flag telling whether the stream is over.
  [[nodiscard]] int32_t Read(CAVStream* es, CAudioPES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                             uint32_t samplesPerFrame);
  void MakePESHeader(uint8_t* header, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing) const override;

 private:
  uint8_t m_regHeader[18] = {};
};

namespace qv::tsmux {

/// Looks at the first `size` bytes of the stream without taking them: 0 with `*probed` set when they are in `head`,
/// 0 without it while they have not all come or when the stream ended empty ("No output stream"), or
/// `tooSmallCode` when it ended inside them.
[[nodiscard]] int32_t ProbeAudioHead(CAVStream& es, uint8_t* head, uint32_t size, uint32_t* isEnd,
                                     int32_t tooSmallCode, bool* probed);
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
