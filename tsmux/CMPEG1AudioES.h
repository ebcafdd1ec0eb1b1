#pragma once
// The MPEG-1 Layer II input of the transport-stream multiplexer: whole frames at 48, 44.1 or 32 kHz in MPEG
// audio PES packets (stream id 0xC0), with the PTS of the first frame that starts in each.

#include <cstdint>
#include <memory>

#include "stream/es/CMPEG1AudioES.h"
#include "stream/files/CNMPEG1AudioFileStream.h"
#include "tsmux/TsAudioPacker.h"

class CAudioPES;

enum TsMPEG1InputStatus : int32_t {
  kErrTsMPEG1ReadInWriteMode = -31119,
  kErrTsMPEG1InvalidAudio = -31120,
  kErrTsMPEG1TooSmallStream = -31402,
  kErrTsMPEG1SrcAlloc = -21155,
  kErrTsMPEG1RateNotSupported = -31113,
  kErrTsMPEG1InvalidBitrate = -31862,
  kErrTsMPEG1PESAlloc = -21151,
  kErrTsMPEG1Fscod = -31146,
  kErrTsMPEG1ReadBufferAlloc = -21138,
  kErrTsMPEG1DataSize = -31556,
  kErrTsMPEG1NullFrame = -31506,
  kErrTsMPEG1NoHeader = -31545,
  kErrTsMPEG1InvalidData = -31547,
  // Only MPEG-1 (ID 1) Layer II frames have the sizes and the 1152 samples the packer counts.
  kErrTsMPEG1NotLayer2 = -31121,
};

/// The transport-stream packer of MPEG-1 audio; PTS arithmetic, stuffing and the 4096-byte limit as for AC-3.
class CMPEG1TSSrc : public qv::tsmux::TsAudioPacker {
 public:
  /// `*status` is 0 or the logged refusal of a rate other than 48, 44.1, 32 kHz.
  CMPEG1TSSrc(uint32_t rate, uint32_t samplesPerFrame, const SMPEG1VOBParam& param, int32_t* status);

  uint32_t GetHeaderSize() const { return m_isFirstPES ? 17 : 14; }
  /// As CAC3TSSrc::Read; at 44.1 kHz one frame per PES, its real size (padding slot included).
  [[nodiscard]] int32_t Read(CAVStream* es, CAudioPES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                             uint32_t samplesPerFrame);
  /// As CAC3TSSrc::MakePESHeader, with the 17-byte first header (no stuffing byte in it).
  void MakePESHeader(uint8_t* header, uint32_t bytes, uint32_t* headerSize, uint32_t* stuffing) const override;

 private:
  uint8_t m_regHeader[14] = {};
};

namespace qv::tsmux {

/// The multiplexer's MPEG-1 audio source: the stream pipeline's with the transport-stream read. Read mode
/// only; one thread. Free-format streams (bit-rate index 0) and anything but ID 1 Layer II are refused.
class CMPEG1AudioES : public ::CMPEG1AudioES {
 public:
  CMPEG1AudioES() = default;
  ~CMPEG1AudioES() override;

  [[nodiscard]] int32_t ReadForTS(CAudioPES* pes, uint32_t* isEnd);
  int32_t Close();

  const CMPEG1TSSrc* TSSrc() const { return m_pTSSrc.get(); }

 private:
  std::unique_ptr<CMPEG1TSSrc> m_pTSSrc;
};

/// The multiplexer's MPEG-1 audio file reader: 48, 44.1 and 32 kHz, and a one-frame read that measures the
/// frame by the next sync word, so 44.1 kHz frames with a padding slot come whole.
class CNMPEG1AudioFileStream : public ::CNMPEG1AudioFileStream {
 public:
  CNMPEG1AudioFileStream() = default;
  ~CNMPEG1AudioFileStream() override = default;

  /// Exactly one frame; nothing once the file has ended (then `*end` is 1).
  [[nodiscard]] int32_t ReadFrames(CPluralArea** area, uint32_t* size, uint32_t* frames, uint32_t* end) override;
  /// The stream pipeline's framed read; an empty file gives nothing and the end flag.
  [[nodiscard]] int32_t Read(CPluralArea** area, uint32_t size, uint32_t* read, uint32_t* end) override;
  /// The size of the frame at the next sync word, the position left at that sync word; 0 when the bytes left
  /// hold none.
  [[nodiscard]] int32_t MeasureFrame(uint32_t* size, uint32_t* end);

 protected:
  [[nodiscard]] int32_t Prepare() override;
};

}  // namespace qv::tsmux
