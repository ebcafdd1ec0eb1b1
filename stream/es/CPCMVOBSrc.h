#pragma once
// The LPCM packer: cuts the board's big-endian 16-bit samples into DVD-Video LPCM packets (private stream 1,
// seven private bytes, 80-sample audio frames, 48 kHz).

#include <cstdint>

#include "stream/es/AudioVOBPacker.h"
#include "stream/es/PESConstants.h"

/// The PES parameter block of the LPCM stream, filled by the creator before the first read.
struct SPCMVOBParam {
  uint32_t fudwScramblingControl = kPESDefaultScramblingControl;
  uint32_t fudwOriginalOrCopy = kPESDefaultOriginalOrCopy;
  uint8_t ubSubStreamID = kPESDefaultSubStreamID;
  uint32_t udwInitialPTS = kPESDefaultInitialPTS;
  uint32_t fudwEmphasis = 0;
  uint32_t fudwMute = 0;
  uint32_t fudwDynamicRangeCtrl = 0;
  uint32_t udwDynamicRangeCtrlX = 0;
  uint32_t udwDynamicRangeCtrlY = 0;
};

/// 2034-byte packets of 2008 payload bytes; keeps the PTS, the audio frame number and the piece of a frame
/// carried into the next packet. At the input's end the last frame is cut off or, when the input ends inside a
/// carried piece, completed with zero bytes.
class CPCMVOBSrc : public qv::stream::AudioVOBPacker {
 public:
  /// `*status` is 0, or the logged refusal (not 48 kHz, not 16 bits).
  CPCMVOBSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channels, uint32_t bits, const SPCMVOBParam& param,
             int32_t* status);

  static constexpr uint32_t GetHeaderSize() { return 26; }
  [[nodiscard]] int32_t Read(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                             uint32_t samplesPerFrame);
  /// Read; there is no program-stream form, and `mux` is not used.
  [[nodiscard]] int32_t ReadPES(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                                uint32_t bytesPerFrame, uint32_t samplesPerFrame) override;
  void Dump() const;

  /// Builds the header for N payload bytes, F frames begun, carried piece P and frame number K; `*stuffing`
  /// comes in as the payload's shortfall and goes out as the padding packet's size (0, or 8 and more).
  void MakePESHeader(uint32_t size, uint32_t begun, uint32_t piece, uint32_t frameNumber, bool first,
                     uint8_t* header, uint32_t* headerSize, uint32_t* stuffing) const;

 private:
  [[nodiscard]] int32_t AlignFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t isEnd, uint32_t* begun,
                                    uint32_t* ended, uint32_t* piece, uint32_t* frameNumber, int32_t* alignment);
  uint8_t m_regHeader[26] = {};
  uint32_t m_udwByteOfPrevPESFramePiece = 0;
  uint32_t m_udwNextFrameNumber = 0;
  uint32_t m_udwPTSOfFrame = 0;
  uint32_t m_isFirstPES = 1;
  uint32_t m_udwCurrentPTS = 0;
  uint32_t m_udwByteOfMaxData = 2008;
  uint32_t m_udwMaxSampleOfPES = 0;
  uint32_t m_udwByteOfRegStuffing = 5;
  uint32_t m_udwByteOfTopStuffing = 2;
  uint32_t m_udwBytePerSample = 0;
};
