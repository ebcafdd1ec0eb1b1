#pragma once
// The transport-stream packer of AC-3: whole syncframes at 48, 44.1 or 32 kHz, at most 4096 bytes of them per
// private-stream-1 PES, with the PTS of the first frame that starts in it.

#include <cstdint>

#include "stream/es/CAC3VOBSrc.h"
#include "tsmux/TsAudioPacker.h"

class CAVStream;
class CAudioPES;

/// Keeps the PTS with its fractional remainder and the first-PES flag from call to call. Used by one thread.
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
