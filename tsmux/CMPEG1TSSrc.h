#pragma once
// The transport-stream packer of MPEG-1 Layer II audio: whole frames at 48, 44.1 or 32 kHz in MPEG audio PES
// packets (stream id 0xC0), with the PTS of the first frame that starts in each.

#include <cstdint>

#include "stream/es/CMPEG1VOBSrc.h"
#include "tsmux/TsAudioPacker.h"

class CAVStream;
class CAudioPES;

/// PTS arithmetic, stuffing and the 4096-byte limit as for AC-3 (CAC3TSSrc).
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
