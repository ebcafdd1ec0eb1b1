#pragma once
// The MPEG-2 video elementary stream: reads the board's video (a 32-byte picture header before every coded
// picture), strips the headers and cuts the video into PES packets of stream id 0xE0, for DVD packs (Read) or
// for the program-stream multiplexer's packs (ReadForPS); in write mode, the pass-through of the video
// elementary-stream output.

#include <cstdint>

#include "stream/es/CVideoES.h"
#include "stream/es/CVideoVOB_PES.h"
#include "stream/es/PSMuxPort.h"
#include "stream/es/PictureHeaderReader.h"
#include "stream/es/VideoPESAssembler.h"
#include "stream/es/VideoPESForm.h"

enum MPEG2VideoESStatus : int32_t {
  kErrVideoESNotReadMode = -31800,
  kErrVideoESNotWriteMode = -31801,
  kErrVideoESResultUnknown = -31802,
  kErrVideoESContinuity = qv::stream::kErrPictureHeaderContinuity,  // -31803
  kErrVideoESFrameRate = qv::stream::kErrPictureHeaderFrameRate,    // -31804
  kErrVideoESSize = -31806,
  kErrVideoESHeaderAlloc = -21412,
  kErrVideoESPESAreaAlloc = -21413,
  kErrVideoESMultiAreaAlloc = -21414,
};

/// The PES parameter block of the video stream.
struct SVideoVOBParam {
  uint32_t isDeleteSequenceEnd;  // end the stream after the last picture, without the sequence end code
  uint32_t udwReserved;          // 0 in every use
  uint32_t fudwOriginalOrCopy;
  uint32_t udwInitialPTS;        // PTS of the first picture, 90 kHz
};

/// Read mode: one stream thread calls Read or ReadForPS until isEnd; a call never waits for data, it keeps the
/// packet in progress and returns an empty record. The input must serve a read of kVideoReadPictureHeader (-32)
/// with the next picture header, and deliver other reads whole or not at all before its end. The packets'
/// payloads come from a VideoPESAssembler; this class decides their sizes, counts the pictures for the time
/// stamps and writes the PES headers of the DVD and program-stream forms.
class CMPEG2VideoES : public CVideoES, private qv::stream::VideoPESForm {
 public:
  CMPEG2VideoES();
  ~CMPEG2VideoES() override;

  /// Read mode when `destination` is null, else write mode through the output-request FIFO.
  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* destination);
  /// Frees a packet in progress, resets the wrapper, the parameter block and the reading state.
  void Close();

  int32_t GetVOBParam(SVideoVOBParam* out) const { *out = m_VOBParam; return 0; }
  int32_t SetVOBParam(const SVideoVOBParam* in) { m_VOBParam = *in; return 0; }

  [[nodiscard]] int32_t ReadForPS(CVideoVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) override;
  [[nodiscard]] int32_t Read(CVideoVOB_PES* pes, uint32_t* isEnd) override;
  [[nodiscard]] int32_t CopyPSParams(qv::stream::PSMuxPort* mux) override;
  [[nodiscard]] int32_t WriteInfo(uint32_t* frames, uint32_t size[2]) override;

  void Dump() const;
  uint32_t TotalFrame() const { return m_udwTotalFrame; }
  uint32_t FramePeriod() const { return m_pes.Header().FramePeriod(); }

 private:
  void ResetState();
  /// One packet of the form of `mux` (null: DVD packs).
  [[nodiscard]] int32_t ReadPES(CVideoVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux);
  [[nodiscard]] int32_t MakePESHeaderwithInfo(uint32_t dataSize, uint32_t attribute, uint8_t* header,
                                              uint32_t* headerSize, uint32_t* padding, bool forPS);

  // The packet sizes and picture counting of the form in use (VideoPESForm).
  uint32_t FrameRate() const override { return m_udwFrameRate; }
  bool DeletesSequenceEnd() const override { return m_VOBParam.isDeleteSequenceEnd != 0; }
  bool TracesSteps() const override { return m_pMux != nullptr; }
  [[nodiscard]] int32_t OnPictureHeader(uint32_t* request) override;
  uint32_t NextChunk(uint32_t* request, bool gopStart) override;
  void OnChunkRead(bool videoSection, uint32_t got) override;
  void OnStuffingEnd() override;
  void OnGOPEnd() override;
  [[nodiscard]] int32_t OnDeliver(uint32_t readSize) override;

  SVideoVOBParam m_VOBParam{};
  uint32_t m_isReadMode = 1;
  qv::stream::OutputRequestQueue* m_pDst = nullptr;
  CStream* m_pStream = nullptr;
  qv::stream::VideoPESAssembler m_pes;
  qv::stream::PSMuxPort* m_pMux = nullptr;  // the multiplexer of the ReadForPS call in progress; else null
  uint32_t m_udwPTS = 0;
  uint32_t m_udwDTS = 0;
  uint32_t m_udwPictureCount = 0;
  uint32_t m_udwTotalFrame = 0;
  uint32_t m_dwDistance = 0;
  uint32_t m_udwPictureStartInPESPacket = 0;
  uint32_t m_fisWritePTS_DTS = 0;
  uint32_t m_udwTrueVideoPicSize = 0;
  uint32_t m_udwLastVideoPicSize = 0;
  SPSParams m_PSParams{};
};
