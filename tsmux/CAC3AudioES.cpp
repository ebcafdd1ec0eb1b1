#include "tsmux/CAC3AudioES.h"

#include <memory>
#include <new>

#include "stream/log/LogError.h"
#include "tsmux/CNAC3AudioFileStream.h"
#include "tsmux/TsAudioInputStatus.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kAC3SamplesPerFrame = 1536;

constexpr CAudioES::ReadForm kTSRead = {.banner = "== CAC3AudioES::Read ================\n",
                                        .writeModeCode = kErrTsAC3ReadInWriteMode,
                                        .writeModeText = "AC3ES Read called in write mode\n",
                                        .tooSmallCode = kErrTsAC3TooSmallStream,
                                        .invalidCode = kErrTsAC3InvalidAudio,
                                        .probeSize = 8,
                                        .checkBits = true,
                                        .only48kHz = false,
                                        .dumpAfterLastPacket = false};

}  // namespace

namespace qv::tsmux {

/// The transport-stream form: refuses the later bitstream syntaxes and cuts with CAC3TSSrc.
class CAC3AudioES::TSSteps final : public PackerSteps {
 public:
  TSSteps(CAC3AudioES& es, CAudioPES* pes) : m_es(es), m_pes(pes) {}

  bool HasPacker() const override { return m_es.m_pTSSrc != nullptr; }
  int32_t CheckHead(const uint8_t* head) override {
    const uint32_t bsid = head[5] >> 3;
    if (bsid > 8) return LogError(kErrTsAC3Bsid, "Not supported AC-3 bsid (%d)\n", bsid);
    return 0;
  }
  int32_t MakePacker(const uint8_t* head) override {
    // At 44.1 kHz the nominal frame is the shorter of the pair; the frame read takes each frame as it is.
    const uint32_t frmsizecod = head[4] & 0x3F;
    m_es.m_udwTSByteOfFrame = CNAC3AudioFileStream::SyncFrameBytes(head[4] >> 6, frmsizecod & ~1u);
    int32_t made = 0;
    std::unique_ptr<CAC3TSSrc> src(new (std::nothrow) CAC3TSSrc(m_es.udwSampleRate, kAC3SamplesPerFrame,
                                                                m_es.ChannelType(), m_es.m_VOBParam, &made));
    if (!src) return LogError(kErrTsAC3SrcAlloc, "Cannot alloc memory for VOB Src Obj.\n");
    if (made < 0) return made;
    m_es.m_pTSSrc = std::move(src);
    return 0;
  }
  int32_t CutPacket(uint32_t* isEnd) override {
    return m_es.m_pTSSrc->Read(&m_es, m_pes, isEnd, m_es.m_udwTSByteOfFrame, kAC3SamplesPerFrame);
  }
  void DropPacker() override { m_es.m_pTSSrc.reset(); }

 private:
  CAC3AudioES& m_es;
  CAudioPES* m_pes;
};

int32_t CAC3AudioES::ReadForTS(CAudioPES* pes, uint32_t* isEnd) {
  TSSteps steps(*this, pes);
  return RunRead(kTSRead, steps, isEnd);
}

}  // namespace qv::tsmux
