#pragma once
// The linear-PCM audio elementary stream: cuts the board's big-endian 16-bit samples into DVD-Video LPCM packets
// (private stream 1, seven private bytes, 80-sample audio frames, 48 kHz). In write mode it is the WAV output:
// a RIFF WAVE header in front of the samples, and every 16-bit block queued for byte swapping.

#include <array>
#include <cstdint>
#include <memory>

#include "stream/es/ESInterfaces.h"

enum PCMAudioESStatus : int32_t {
  kErrPCMReadInWriteMode = -31155,
  kErrPCMWriteInReadMode = -31156,
  kErrPCMWriteInfoInReadMode = -31157,
  kErrPCMNot48kHz = -31158,
  kErrPCMNot16Bit = -31159,
  kErrPCMInvalidAudio = -31552,
  kErrPCMIllegalData = -31855,
  kErrPCMVOBSrcAlloc = -21107,
  kErrPCMESDstAlloc = -21108,
  kErrPCMPESAlloc = -21109,
  kErrPCMAdjustAreaAlloc = -21110,
  kErrPCMWavHeaderAlloc = -21132,
};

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

/// The packer: 2034-byte packets of 2008 payload bytes; keeps the PTS, the audio frame number and the piece of a
/// frame carried into the next packet. At the input's end the last frame is cut off or, when the input ends
/// inside a carried piece, completed with zero bytes.
class CPCMVOBSrc {
 public:
  /// `*status` is 0, or the logged refusal (not 48 kHz, not 16 bits).
  CPCMVOBSrc(uint32_t rate, uint32_t samplesPerFrame, uint32_t channels, uint32_t bits, const SPCMVOBParam& param,
             int32_t* status);

  static constexpr uint32_t GetHeaderSize() { return 26; }
  [[nodiscard]] int32_t Read(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t bytesPerFrame,
                             uint32_t samplesPerFrame);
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

/// One stream thread uses it. The creator sets rate, channels and bits before the first Read. Read mode: Read
/// until isEnd (there is no program-stream form). Write mode: Write, then WriteInfo once.
class CPCMAudioES : public CAudioES {
 public:
  CPCMAudioES();
  ~CPCMAudioES() override;

  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* destination);
  /// Drops the packer and the WAV state and releases the wrapper. Returns 0.
  int32_t Close();

  /// Returns 0 at once and fills nothing: LPCM has no program-stream form.
  [[nodiscard]] int32_t ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) override;
  [[nodiscard]] int32_t Read(CAudioVOB_PES* pes, uint32_t* isEnd) override;
  /// Queues the samples (16-bit ones byte-swapped, the attribute given is not used); the first write to an
  /// empty output queues a 44-byte WAV header with data size 0 before them. Takes the area over on success only.
  [[nodiscard]] int32_t Write(CPluralArea* area, uint16_t attribute) override;
  [[nodiscard]] int32_t WriteInfo(uint32_t* frames, uint32_t size[2]) override;

  /// The RIFF WAVE header for `dataSize` bytes of samples with this object's rate, channels and bits.
  std::array<uint8_t, 44> MakeWAVHeader(uint32_t dataSize) const;

  SPCMVOBParam m_VOBParam;

 protected:
  const ReadTexts& Texts() const override;
  [[nodiscard]] int32_t ParseHeader(const uint8_t*, uint32_t) override { return 0; }
  bool HasPacker() const override { return m_pVOBSrc != nullptr; }
  [[nodiscard]] int32_t CreatePacker() override;
  void DeletePacker() override { m_pVOBSrc.reset(); }
  [[nodiscard]] int32_t PackerRead(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) override;
  void DumpProperties() const override;

 private:
  [[nodiscard]] int32_t WriteWAVHeader();

  uint32_t m_udwSampleOfFrame = 0;
  uint32_t m_udwByteOfFrame = 0;
  std::unique_ptr<CPCMVOBSrc> m_pVOBSrc;
  bool m_isWAVStarted = false;  // the header is written (or the output already held data)
};
