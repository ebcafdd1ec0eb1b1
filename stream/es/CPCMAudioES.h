#pragma once
// The linear-PCM audio elementary stream: hands the board's samples to its packer (CPCMVOBSrc) for DVD packs.
// In write mode it is the WAV output: a RIFF WAVE header in front of the samples, and every 16-bit block queued
// for byte swapping.

#include <array>
#include <cstdint>
#include <memory>

#include "stream/es/AudioESStatus.h"
#include "stream/es/CAudioES.h"
#include "stream/es/CPCMVOBSrc.h"

/// One stream thread uses it. The creator sets rate, channels and bits before the first Read. Read mode: Read
/// until isEnd (there is no program-stream form). Write mode: Write, then WriteInfo once.
class CPCMAudioES : public CAudioES {
 public:
  CPCMAudioES();
  ~CPCMAudioES() override = default;

  /// Returns 0 at once and fills nothing: LPCM has no program-stream form.
  [[nodiscard]] int32_t ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) override;
  /// Queues the samples (16-bit ones byte-swapped, the attribute given is not used); the first write to an
  /// empty output queues a 44-byte WAV header with data size 0 before them. Takes the area over on success only.
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;

  /// The RIFF WAVE header for `dataSize` bytes of samples with this object's rate, channels and bits.
  std::array<uint8_t, 44> MakeWAVHeader(uint32_t dataSize) const;

  SPCMVOBParam m_VOBParam;

 protected:
  [[nodiscard]] int32_t CreatePacker(qv::stream::PSMuxPort* mux,
                                     std::unique_ptr<qv::stream::AudioVOBPacker>* packer) override;
  /// A stream opened again gets its WAV header again.
  void ReleaseCodecState() override;
  void DumpProperties() const override;

 private:
  [[nodiscard]] int32_t WriteWAVHeader();

  bool m_isWAVStarted = false;  // the header is written (or the output already held data)
};
