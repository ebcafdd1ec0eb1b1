#pragma once
// The MPEG-2 video elementary stream: reads the board's video (a 32-byte picture header before every coded
// picture), strips the headers and cuts the video into PES packets of stream id 0xE0, for DVD packs (Read) or
// for the program-stream multiplexer's packs (ReadForPS); in write mode, the pass-through of the video
// elementary-stream output.

#include <cstdint>

#include "stream/es/ESInterfaces.h"

class CMultiPluralArea;

enum MPEG2VideoESStatus : int32_t {
  kErrVideoESNotReadMode = -31800,
  kErrVideoESNotWriteMode = -31801,
  kErrVideoESResultUnknown = -31802,
  kErrVideoESContinuity = -31803,
  kErrVideoESFrameRate = -31804,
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

/// The board's picture header: eight little-endian words.
struct SPictureData {
  uint32_t Phd[8];

  uint32_t Counter() const { return Phd[0] & 0xFF; }
  bool SeqHead() const { return Phd[1] & 0x01; }
  bool GOP() const { return Phd[1] & 0x02; }
  bool EPoint() const { return Phd[1] & 0x04; }
  bool ChgBps() const { return Phd[1] & 0x08; }
  bool LastPic() const { return Phd[1] & 0x10; }
  bool LastPicGOP() const { return Phd[1] & 0x20; }
  bool EndOfData() const { return Phd[1] & 0x40; }
  uint32_t PicType() const { return (Phd[1] >> 16) & 0x07; }  // 1 I, 2 P, 3 B
  uint32_t TSdistance() const { return (Phd[1] >> 19) & 0x03; }
  uint32_t FramerateCode() const { return (Phd[2] >> 16) & 0x0F; }
  uint32_t Stuffing() const { return Phd[3]; }     // bytes that finish the previous picture
  uint32_t StuffLength() const { return Phd[4]; }  // bytes up to the next header
};

/// Read mode: one stream thread calls Read or ReadForPS until isEnd; a call never waits for data, it keeps the
/// packet in progress and returns an empty record. The input must serve a read of kVideoReadPictureHeader (-32)
/// with the next picture header, and deliver other reads whole or not at all before its end.
class CMPEG2VideoES : public CVideoES {
 public:
  CMPEG2VideoES();
  /// The program-stream flavour (the members of that form start cleared as well).
  explicit CMPEG2VideoES(bool forPS);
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
  uint32_t FramePeriod() const { return m_udwFramePeriod; }

 private:
  struct PrevFlags {
    uint32_t lastPic = 0;
    uint32_t endOfData = 0;
    uint32_t lastPicGOP = 0;
    uint32_t picType = 1;
  };
  /// What one MakePES_FIFO call gives back.
  struct Payload {
    CMultiPluralArea* area = nullptr;
    uint32_t dataSize = 0;
    uint32_t frameCount = 0;
    uint32_t attribute = 0;
  };

  void ResetState();
  [[nodiscard]] int32_t ReadPES(CVideoVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux);
  [[nodiscard]] int32_t MakePES_FIFO(uint32_t request, Payload* out, uint32_t* isEnd, qv::stream::PSMuxPort* mux);
  [[nodiscard]] int32_t ReadPictureData(uint32_t* got, uint32_t* inputEnd, qv::stream::PSMuxPort* mux);
  [[nodiscard]] int32_t ReadVideoData(uint32_t chunk, CPluralArea** piece, uint32_t* got, uint32_t* frameCount,
                                      uint32_t* attribute, uint32_t* isEnd, uint32_t* inputEnd, bool forPS);
  void SetAttribute(uint32_t* attribute, bool forPS);
  void ReferenceEnd(uint32_t* attribute);
  [[nodiscard]] int32_t MakePESHeaderwithInfo(uint32_t dataSize, uint32_t attribute, uint8_t* header,
                                              uint32_t* headerSize, uint32_t* padding, bool forPS);
  void CopyCurrentFlags();
  void DumpPictureData() const;
  bool IsReference() const { return m_PictureData.PicType() == 1 || m_PictureData.PicType() == 2; }

  SVideoVOBParam m_VOBParam{};
  uint32_t m_isReadMode = 1;
  qv::stream::OutputRequestQueue* m_pDst = nullptr;
  CStream* m_pStream = nullptr;
  uint32_t m_udwPTS = 0;
  uint32_t m_udwDTS = 0;
  uint32_t m_udwPictureCount = 0;
  uint32_t m_udwTotalFrame = 0;
  uint32_t m_dwDistance = 0;
  uint32_t m_isStuffingSection = 0;
  uint32_t m_udwPictureStartInPESPacket = 0;
  uint32_t m_fisWritePTS_DTS = 0;
  SPictureData m_PictureData{};
  uint32_t m_udwFramePeriod = 0;
  uint32_t m_isFirstPES = 1;
  PrevFlags m_Prev;
  uint16_t m_uwPrevCounter = 0xFFFF;
  uint32_t m_udwReadSize = 0;
  uint32_t m_udwRestPicSize = 0;
  uint32_t m_udwVideoSize = 0;
  uint32_t m_udwStuffingSize = 0xFFFFFFFF;
  uint16_t m_uwResumeState = 0;
  CMultiPluralArea* m_pSavedArea = nullptr;  // owned while waiting
  uint32_t m_udwSavedAttribute = 0;
  uint32_t m_udwSavedFrameCount = 0;
  uint32_t m_udwTrueVideoPicSize = 0;
  uint32_t m_udwLastVideoPicSize = 0;
  SPSParams m_PSParams{};
  bool m_isForPS = false;
};
