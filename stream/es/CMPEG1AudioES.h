#pragma once
// The MPEG-1 audio (Layer II) elementary stream: probes the first frame header, then hands the stream to its
// packer (CMPEG1VOBSrc) for DVD packs (Read) or the program-stream multiplexer's packs (ReadForPS). In write
// mode, the pass-through of the MPEG audio elementary-stream output.

#include <cstdint>
#include <memory>

#include "stream/es/AudioESStatus.h"
#include "stream/es/CAudioES.h"
#include "stream/es/CMPEG1VOBSrc.h"

/// What one frame header says.
struct SMPEG1AudioProperty {
  uint32_t udwSampleRate = 0;
  uint32_t udwNumChannel = 0;
  uint32_t udwByteOfFrame = 0;
  uint32_t udwSampleOfFrame = 0;
  uint32_t udwBitRate = 0;  // kbit/s
};

/// One stream thread uses it. Read mode: Read or ReadForPS until isEnd. Write mode: Write, then WriteInfo once.
class CMPEG1AudioES : public CAudioES {
 public:
  CMPEG1AudioES();
  ~CMPEG1AudioES() override = default;

  /// Parses the four header bytes. Free format (bit-rate index 0) is refused like index 15: its frames have no
  /// size the header tells, and the packer cuts whole frames.
  [[nodiscard]] static int32_t GetMPEG1AudioProperty(const uint8_t* header, uint32_t size, SMPEG1AudioProperty* out);

  SMPEG1VOBParam m_VOBParam;
  uint32_t ByteOfFrame() const { return m_udwByteOfFrame; }
  uint32_t BitRate() const { return m_udwBitRate; }

 protected:
  [[nodiscard]] int32_t ParseHeader(const uint8_t* header, uint32_t size) override;
  [[nodiscard]] int32_t CreatePacker(qv::stream::PSMuxPort* mux,
                                     std::unique_ptr<qv::stream::AudioVOBPacker>* packer) override;
  void DumpProperties() const override;

 private:
  uint32_t m_udwBitRate = 0;
};
