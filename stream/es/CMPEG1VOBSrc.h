#pragma once
// The MPEG-1 audio packer: cuts the stream into MPEG audio PES packets of whole frames, stream id 0xC0 for DVD
// packs or the multiplexer's audio stream id for its packs.

#include <cstdint>

#include "stream/es/AudioVOBPacker.h"
#include "stream/es/PESConstants.h"

/// The PES parameter block of the MPEG-1 audio stream (no sub-stream id: it is not a private stream).
struct SMPEG1VOBParam {
  uint32_t fudwScramblingControl = kPESDefaultScramblingControl;
  uint32_t fudwOriginalOrCopy = kPESDefaultOriginalOrCopy;
  uint32_t udwInitialPTS = kPESDefaultInitialPTS;
};

/// Every packet it makes asks the input for whole frames only.
class CMPEG1VOBSrc : public qv::stream::AudioVOBPacker {
 public:
  /// `mux` null: the DVD form (stream id 0xC0); else the program-stream form with the multiplexer's audio stream
  /// id. `*status` is 0 or the logged refusal.
  CMPEG1VOBSrc(uint32_t rate, uint32_t samplesPerFrame, const SMPEG1VOBParam& param, qv::stream::PSMuxPort* mux,
               int32_t* status);

  uint32_t GetHeaderSize() const { return m_isFirstPES ? 17 : 14; }
  [[nodiscard]] int32_t Read(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                             uint32_t samplesPerFrame);
  [[nodiscard]] int32_t ReadForPS(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                                  uint32_t bytesPerFrame, uint32_t samplesPerFrame);
  /// Read, or ReadForPS when `mux` is given.
  [[nodiscard]] int32_t ReadPES(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                                uint32_t bytesPerFrame, uint32_t samplesPerFrame) override;
  void Dump() const;

 private:
  [[nodiscard]] int32_t ReadPacket(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t room,
                                   uint32_t bytesPerFrame, uint32_t samplesPerFrame);
  /// Frames begun in `size` payload bytes.
  [[nodiscard]] int32_t SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun);
  void MakePESHeader(uint32_t size, uint8_t* header, uint32_t* headerSize, uint32_t* stuffing) const;

  uint8_t m_regHeader[16] = {};
  uint32_t m_udwByteOfPrevPESFramePiece = 0;
  uint32_t m_udwPTSOfFrame = 0;
  uint32_t m_isFirstPES = 1;
  uint32_t m_udwCurrentPTS = 0;
};
