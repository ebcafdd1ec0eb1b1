#pragma once
// The common face of the elementary streams (MPEG-2 video, AC-3, MPEG-1 audio, LPCM) and the two small records
// through which one finished PES packet travels from an elementary stream to a multiplexer.

#include <cstdint>

#include "stream/CAVStream.h"
#include "stream/es/SPSParams.h"

class CPESArea;

namespace qv::stream {

/// What the elementary streams use of the program-stream multiplexer while they size packets for its packs. The
/// multiplexer implements it; every call returns 0 or a negative status.
class PSMuxPort {
 public:
  virtual ~PSMuxPort() = default;
  /// Copies the multiplexer's parameter record.
  [[nodiscard]] virtual int32_t GetPSParams(SPSParams* out) = 0;
  /// Appends the complete size of one picture to the multiplexer's picture-size ring.
  [[nodiscard]] virtual int32_t PushVideoPictureSize(uint32_t size) = 0;
  [[nodiscard]] virtual int32_t SetTotalVideoFrame(uint32_t frames) = 0;
  [[nodiscard]] virtual int32_t AddUsedVideoBufferSize(uint32_t size) = 0;
};

}  // namespace qv::stream

// Defaults of the audio packers' PES parameter blocks (AC-3 and LPCM carry all four, MPEG-1 audio all but the
// sub-stream id).
constexpr uint32_t kPESDefaultScramblingControl = 0;
constexpr uint32_t kPESDefaultOriginalOrCopy = 1;
constexpr uint8_t kPESDefaultSubStreamID = 0;
constexpr uint32_t kPESDefaultInitialPTS = 17162;

/// Attribute bits of a video packet.
constexpr uint32_t kVideoAttrGOPStart = 0x01;  // begins a GOP, carries PTS and DTS
constexpr uint32_t kVideoAttrGOPEnd = 0x02;    // ends with a GOP's last picture, or the stream ends
constexpr uint32_t kVideoAttrRefEnd = 0x04;    // a reference picture was completed in it
constexpr uint32_t kVideoAttrEndOfData = 0x08;
constexpr uint32_t kVideoAttrRefEnd2 = 0x10;   // a second one
constexpr uint32_t kVideoAttrRefEnd3 = 0x20;   // a third one

/// A DVD pack's PES packet: header, payload and any padding packet.
constexpr uint32_t kVOBPESSize = 2034;

/// One audio PES packet. Does not own the area: whoever takes it from the record frees it.
class CAudioVOB_PES {
 public:
  CAudioVOB_PES() = default;
  virtual ~CAudioVOB_PES() = default;

  int32_t Set(CPESArea* area, uint32_t sampleCount, uint32_t pts, uint32_t frameCount) {
    m_pArea = area;
    m_udwSampleCount = sampleCount;
    m_udwPTS = pts;
    m_udwFrameCount = frameCount;
    return 0;
  }
  int32_t GetPESArea(CPESArea** area) const { *area = m_pArea; return 0; }
  int32_t GetSampleCount(uint32_t* count) const { *count = m_udwSampleCount; return 0; }
  int32_t GetFrameCount(uint32_t* count) const { *count = m_udwFrameCount; return 0; }
  int32_t GetPTS(uint32_t* pts) const { *pts = m_udwPTS; return 0; }
  bool IsEmpty() const { return m_pArea == nullptr; }

 private:
  uint32_t m_udwSampleCount = 0;
  uint32_t m_udwPTS = 0;
  uint32_t m_udwFrameCount = 0;
  CPESArea* m_pArea = nullptr;
};

/// One video PES packet; ownership as CAudioVOB_PES.
class CVideoVOB_PES {
 public:
  CVideoVOB_PES() = default;
  virtual ~CVideoVOB_PES() = default;

  int32_t Set(CPESArea* area, uint32_t frameCount, uint32_t attribute) {
    m_pArea = area;
    m_udwFrameCount = frameCount;
    m_udwAttribute = attribute;
    return 0;
  }
  int32_t GetPESArea(CPESArea** area) const { *area = m_pArea; return 0; }
  int32_t GetFrameCount(uint32_t* count) const { *count = m_udwFrameCount; return 0; }
  int32_t GetAttribute(uint32_t* attribute) const { *attribute = m_udwAttribute; return 0; }
  bool IsEmpty() const { return m_pArea == nullptr; }

 private:
  CPESArea* m_pArea = nullptr;
  uint32_t m_udwFrameCount = 0;
  uint32_t m_udwAttribute = 0;
};

/// Base of the audio elementary streams. Read mode (Open without a destination) hands out PES packets; write mode
/// passes coded data through to the output-request FIFO. Belongs to one stream thread.
///
/// Read and ReadForPS contract: isEnd is 0 on entry and 1 once the input is exhausted (a call that sets it may
/// still deliver a packet); 0 with an empty record and isEnd 0 asks the caller to call again later; a filled
/// record passes the PES area to the caller; a negative status was logged and leaves the record empty.
class CAudioES : public CAVStream {
 public:
  CAudioES() = default;
  ~CAudioES() override = default;

  void SetDefaults() {
    udwSampleRate = 0;
    udwNumChannel = 0;
    udwBitPerSample = 0;
  }

  /// Read mode when `destination` is null, else write mode through it. A second Open fails with the wrapper's
  /// -31410.
  [[nodiscard]] int32_t Open(CStream* stream, qv::stream::OutputRequestQueue* destination);

  /// The next PES packet sized for one pack of the program-stream multiplexer.
  [[nodiscard]] virtual int32_t ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) = 0;
  /// The next PES packet of a 2048-byte DVD pack (2034 bytes in all).
  [[nodiscard]] virtual int32_t Read(CAudioVOB_PES* pes, uint32_t* isEnd) = 0;
  /// Write mode: queues the area (attribute bit 0 swaps bytes); takes the area over on success.
  [[nodiscard]] virtual int32_t Write(CPluralArea* area, uint16_t attribute) { return CAVStream::Write(area, attribute); }
  /// Write mode: frames 0 and the output's size, high word first.
  [[nodiscard]] virtual int32_t WriteInfo(uint32_t* frames, uint32_t size[2]) = 0;

  uint32_t udwSampleRate = 0;    // Hz
  uint32_t udwNumChannel = 0;    // 1 or 2
  uint32_t udwBitPerSample = 0;  // 16 (LPCM input also 8)

 protected:
  /// What a codec supplies to the common read.
  struct ReadTexts {
    const char* banner;           // trace line at the start of every read
    int32_t writeModeCode;        // read called in write mode
    const char* writeModeText;
    int32_t tooSmallCode;         // the input ended inside the first header
    int32_t invalidCode;          // rate, channels or bits not accepted
    uint32_t probeSize;           // header bytes to probe; 0 probes nothing
    bool checkBits;               // the bit depth must be 8 or 16 as well
  };

  /// The shared flow of Read and ReadForPS (`mux` null for VOB): probe the first header, check the format,
  /// create the packer, let it fill the record, and drop it again after an error or the end.
  [[nodiscard]] int32_t ReadAudio(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux);

  virtual const ReadTexts& Texts() const = 0;
  /// Fills the three public members from the probed header bytes.
  [[nodiscard]] virtual int32_t ParseHeader(const uint8_t* header, uint32_t size) = 0;
  virtual bool HasPacker() const = 0;
  [[nodiscard]] virtual int32_t CreatePacker() = 0;
  virtual void DeletePacker() = 0;
  /// Makes one packet with the packer (`mux` null: VOB form).
  [[nodiscard]] virtual int32_t PackerRead(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) = 0;
  virtual void DumpProperties() const {}

  uint32_t m_isReadMode = 1;
  CStream* m_pStream = nullptr;
  qv::stream::OutputRequestQueue* m_pDst = nullptr;
};

/// Base of the video elementary stream; the frame rate is in frames per 10,000 seconds (299700, 250000).
class CVideoES : public CAVStream {
 public:
  CVideoES() = default;
  ~CVideoES() override = default;

  int32_t SetFrameRate(uint32_t rate) { m_udwFrameRate = rate; return 0; }
  int32_t GetFrameRate(uint32_t* rate) const { *rate = m_udwFrameRate; return 0; }

  [[nodiscard]] virtual int32_t ReadForPS(CVideoVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) = 0;
  [[nodiscard]] virtual int32_t Read(CVideoVOB_PES* pes, uint32_t* isEnd) = 0;
  /// Takes a copy of the multiplexer's parameter record; needed before the first ReadForPS.
  [[nodiscard]] virtual int32_t CopyPSParams(qv::stream::PSMuxPort* mux) = 0;
  /// Write mode: pictures read and the output's size, high word first.
  [[nodiscard]] virtual int32_t WriteInfo(uint32_t* frames, uint32_t size[2]) = 0;

 protected:
  uint32_t m_udwFrameRate = 0;
};
