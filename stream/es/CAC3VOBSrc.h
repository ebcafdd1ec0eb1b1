#pragma once
// The AC-3 packer: cuts the stream into private-stream-1 PES packets with the four DVD AC-3 private bytes, for
// DVD packs or the program-stream multiplexer's packs.

#include <cstdint>

#include "stream/es/AudioVOBPacker.h"
#include "stream/es/PESConstants.h"

/// The PES parameter block of the AC-3 stream, filled by the creator before the first read.
struct SAC3VOBParam {
  uint32_t fudwScramblingControl = kPESDefaultScramblingControl;
  uint32_t fudwOriginalOrCopy = kPESDefaultOriginalOrCopy;
  uint8_t ubSubStreamID = kPESDefaultSubStreamID;
  uint32_t udwInitialPTS = kPESDefaultInitialPTS;
};

/// Keeps the PTS and the piece of a syncframe carried from one packet into the next.
class CAC3VOBSrc : public qv::stream::AudioVOBPacker {
 public:
  /// `*status` is 0, or the refusal (not 48 kHz, 1+1 channel mode), already logged.
  CAC3VOBSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channelType, const SAC3VOBParam& param,
             int32_t* status);

  uint32_t GetHeaderSize() const { return m_isFirstPES ? 22 : 18; }
  /// One 2034-byte PES packet from up to 2034 - header bytes of input.
  [[nodiscard]] int32_t Read(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                             uint32_t samplesPerFrame);
  /// One PES packet sized for a pack of the multiplexer; the private bytes count as PES header data.
  [[nodiscard]] int32_t ReadForPS(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                                  uint32_t bytesPerFrame, uint32_t samplesPerFrame);
  /// Read, or ReadForPS when `mux` is given.
  [[nodiscard]] int32_t ReadPES(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux,
                                uint32_t bytesPerFrame, uint32_t samplesPerFrame) override;
  void Dump() const;

 private:
  [[nodiscard]] int32_t ReadPacket(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t room,
                                   uint32_t bytesPerFrame, uint32_t samplesPerFrame, bool forPS);
  /// Frames begun in `size` payload bytes, and the carried piece `*piece` that opens the payload.
  [[nodiscard]] int32_t SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun, uint32_t* piece);
  /// Builds the header for N payload bytes, F frames begun and carried piece P; `*stuffing` comes in as the
  /// packet's free room and goes out as the padding packet's size (0 or 8 and more).
  void MakePESHeader(uint32_t size, uint32_t begun, uint32_t piece, uint8_t* header, uint32_t* headerSize,
                     uint32_t* stuffing, bool forPS) const;

  uint8_t m_regHeader[18] = {};
  uint32_t m_udwByteOfPrevPESFramePiece = 0;
  uint32_t m_udwPTSOfFrame = 0;
  uint32_t m_isFirstPES = 1;
  uint32_t m_udwCurrentPTS = 0;
};
