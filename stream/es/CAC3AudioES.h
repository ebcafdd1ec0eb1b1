#pragma once
// The AC-3 audio elementary stream: probes the first syncframe, then cuts the stream into private-stream-1 PES
// packets with the four DVD AC-3 private bytes, for DVD packs (Read) or the program-stream multiplexer's packs
// (ReadForPS). In write mode, the pass-through of the AC-3 elementary-stream output.

#include <cstdint>
#include <memory>

#include "stream/es/ESInterfaces.h"

enum AC3AudioESStatus : int32_t {
  kErrAC3Format = -31145,
  kErrAC3Fscod = -31146,
  kErrAC3ReadInWriteMode = -31147,
  kErrAC3Frmsizecod = -31148,
  kErrAC3TooSmallStream = -31149,
  kErrAC3WriteInfoInReadMode = -31150,
  kErrAC3DualMono = -31152,
  kErrAC3Not48kHz = -31154,
  kErrAC3InvalidAudio = -31551,
  kErrAC3InvalidBitrate = -31860,
  kErrAC3VOBSrcAlloc = -21104,
  kErrAC3PESAlloc = -21105,
};

/// The PES parameter block of the AC-3 stream, filled by the creator before the first read.
struct SAC3VOBParam {
  uint32_t fudwScramblingControl = kPESDefaultScramblingControl;
  uint32_t fudwOriginalOrCopy = kPESDefaultOriginalOrCopy;
  uint8_t ubSubStreamID = kPESDefaultSubStreamID;
  uint32_t udwInitialPTS = kPESDefaultInitialPTS;
};

/// What one syncframe header says.
struct SAC3Property {
  uint32_t udwSampleRate = 0;
  uint32_t udwNumChannel = 0;
  uint32_t udwChannelType = 0;  // acmod
  uint32_t udwBitPerSample = 0;
  uint32_t udwByteOfFrame = 0;
  uint32_t udwSampleOfFrame = 0;
  uint32_t udwBitRate = 0;  // kbit/s
};

/// The packer: keeps the PTS and the piece of a syncframe carried from one packet into the next.
class CAC3VOBSrc {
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
  void Dump() const;

 private:
  [[nodiscard]] int32_t ReadPacket(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t room,
                                   uint32_t bytesPerFrame, uint32_t samplesPerFrame, bool forPS);
  [[nodiscard]] int32_t SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun, uint32_t* ended,
                                    uint32_t* piece);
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

/// One stream thread uses it. Read mode: Read or ReadForPS until isEnd. Write mode: Write, then WriteInfo once.
class CAC3AudioES : public CAudioES {
 public:
  CAC3AudioES();
  ~CAC3AudioES() override;

  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* destination);
  /// Drops the packer and releases the wrapper. Returns 0.
  int32_t Close();

  [[nodiscard]] int32_t ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) override;
  [[nodiscard]] int32_t Read(CAudioVOB_PES* pes, uint32_t* isEnd) override;
  [[nodiscard]] int32_t WriteInfo(uint32_t* frames, uint32_t size[2]) override;

  /// Reads bytes 0, 1, 4 and 6 of a syncframe (they may lie in any piece of `header`).
  [[nodiscard]] static int32_t GetAC3Property(CPluralArea* header, SAC3Property* out);
  [[nodiscard]] static int32_t GetAC3Property(const uint8_t* header, uint32_t size, SAC3Property* out);

  SAC3VOBParam m_VOBParam;
  uint32_t ChannelType() const { return m_udwChannelType; }
  uint32_t ByteOfFrame() const { return m_udwByteOfFrame; }
  uint32_t BitRate() const { return m_udwBitRate; }

 protected:
  const ReadTexts& Texts() const override;
  [[nodiscard]] int32_t ParseHeader(const uint8_t* header, uint32_t size) override;
  bool HasPacker() const override { return m_pVOBSrc != nullptr; }
  [[nodiscard]] int32_t CreatePacker() override;
  void DeletePacker() override { m_pVOBSrc.reset(); }
  [[nodiscard]] int32_t PackerRead(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) override;
  void DumpProperties() const override;

 private:
  uint32_t m_udwChannelType = 0;
  uint32_t m_udwByteOfFrame = 0;
  uint32_t m_udwSampleOfFrame = 0;
  uint32_t m_udwBitRate = 0;
  std::unique_ptr<CAC3VOBSrc> m_pVOBSrc;
  bool m_isReadingForPS = false;  // picks the banner of the read in progress
};
