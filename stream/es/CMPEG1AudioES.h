#pragma once
// The MPEG-1 audio (Layer II) elementary stream: probes the first frame header, then cuts the stream into MPEG
// audio PES packets of whole frames, stream id 0xC0 for DVD packs (Read) or the multiplexer's audio stream id for
// its packs (ReadForPS). In write mode, the pass-through of the MPEG audio elementary-stream output.

#include <cstdint>
#include <memory>

#include "stream/es/ESInterfaces.h"

enum MPEG1AudioESStatus : int32_t {
  kErrMPEG1AudioReadInWriteMode = -31824,
  kErrMPEG1AudioInvalidAudio = -31825,
  kErrMPEG1AudioFormat = -31826,
  kErrMPEG1AudioFscod = -31827,
  kErrMPEG1AudioFrmsizecod = -31828,
  kErrMPEG1AudioWriteInfoInReadMode = -31829,
  kErrMPEG1AudioTooSmallStream = -31402,
  kErrMPEG1AudioNot48kHz = -31861,
  kErrMPEG1AudioInvalidBitrate = -31862,
  kErrMPEG1AudioVOBSrcAlloc = -21402,
  kErrMPEG1AudioPESAlloc = -21419,
};

/// The PES parameter block of the MPEG-1 audio stream (no sub-stream id: it is not a private stream).
struct SMPEG1VOBParam {
  uint32_t fudwScramblingControl = kPESDefaultScramblingControl;
  uint32_t fudwOriginalOrCopy = kPESDefaultOriginalOrCopy;
  uint32_t udwInitialPTS = kPESDefaultInitialPTS;
};

/// What one frame header says.
struct SMPEG1AudioProperty {
  uint32_t udwSampleRate = 0;
  uint32_t udwNumChannel = 0;
  uint32_t udwByteOfFrame = 0;
  uint32_t udwSampleOfFrame = 0;
  uint32_t udwBitRate = 0;  // kbit/s
};

/// The packer; every packet it makes asks the input for whole frames only.
class CMPEG1VOBSrc {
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
  void Dump() const;

 private:
  [[nodiscard]] int32_t ReadPacket(CAVStream* es, CAudioVOB_PES* pes, uint32_t* isEnd, uint32_t room,
                                   uint32_t bytesPerFrame, uint32_t samplesPerFrame);
  [[nodiscard]] int32_t SplitFrames(uint32_t size, uint32_t bytesPerFrame, uint32_t* begun, uint32_t* ended);
  void MakePESHeader(uint32_t size, uint8_t* header, uint32_t* headerSize, uint32_t* stuffing) const;

  uint8_t m_regHeader[16] = {};
  uint32_t m_udwByteOfPrevPESFramePiece = 0;
  uint32_t m_udwPTSOfFrame = 0;
  uint32_t m_isFirstPES = 1;
  uint32_t m_udwCurrentPTS = 0;
};

/// One stream thread uses it. Read mode: Read or ReadForPS until isEnd. Write mode: Write, then WriteInfo once.
class CMPEG1AudioES : public CAudioES {
 public:
  CMPEG1AudioES();
  ~CMPEG1AudioES() override;

  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* destination);
  /// Drops the packer and releases the wrapper. Returns 0.
  int32_t Close();

  [[nodiscard]] int32_t ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) override;
  [[nodiscard]] int32_t Read(CAudioVOB_PES* pes, uint32_t* isEnd) override;
  [[nodiscard]] int32_t WriteInfo(uint32_t* frames, uint32_t size[2]) override;

  /// Parses the four header bytes. Free format (bit-rate index 0) is refused like index 15: its frames have no
  /// size the header tells, and the packer cuts whole frames.
  [[nodiscard]] static int32_t GetMPEG1AudioProperty(const uint8_t* header, uint32_t size, SMPEG1AudioProperty* out);

  SMPEG1VOBParam m_VOBParam;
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
  uint32_t m_udwByteOfFrame = 0;
  uint32_t m_udwSampleOfFrame = 0;
  uint32_t m_udwBitRate = 0;
  std::unique_ptr<CMPEG1VOBSrc> m_pVOBSrc;
  qv::stream::PSMuxPort* m_pReadingMux = nullptr;  // the multiplexer of the read in progress, null for VOB
};
