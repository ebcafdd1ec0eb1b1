#pragma once
// The AC-3 audio elementary stream: probes the first syncframe, then hands the stream to its packer (CAC3VOBSrc)
// for DVD packs (Read) or the program-stream multiplexer's packs (ReadForPS). In write mode, the pass-through of
// the AC-3 elementary-stream output.

#include <cstdint>
#include <memory>

#include "stream/es/AudioESStatus.h"
#include "stream/es/CAC3VOBSrc.h"
#include "stream/es/CAudioES.h"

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

/// One stream thread uses it. Read mode: Read or ReadForPS until isEnd. Write mode: Write, then WriteInfo once.
class CAC3AudioES : public CAudioES {
 public:
  CAC3AudioES();
  ~CAC3AudioES() override = default;

  /// Reads bytes 0, 1, 4 and 6 of a syncframe (they may lie in any piece of `header`).
  [[nodiscard]] static int32_t GetAC3Property(CPluralArea* header, SAC3Property* out);
  [[nodiscard]] static int32_t GetAC3Property(const uint8_t* header, uint32_t size, SAC3Property* out);

  SAC3VOBParam m_VOBParam;
  uint32_t ChannelType() const { return m_udwChannelType; }
  uint32_t ByteOfFrame() const { return m_udwByteOfFrame; }
  uint32_t BitRate() const { return m_udwBitRate; }

 protected:
  [[nodiscard]] int32_t ParseHeader(const uint8_t* header, uint32_t size) override;
  [[nodiscard]] int32_t CreatePacker(qv::stream::PSMuxPort* mux,
                                     std::unique_ptr<qv::stream::AudioVOBPacker>* packer) override;
  void DumpProperties() const override;

 private:
  uint32_t m_udwChannelType = 0;
  uint32_t m_udwBitRate = 0;
};
