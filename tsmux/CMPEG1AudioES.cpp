#include "tsmux/CMPEG1AudioES.h"

#include <memory>
#include <new>

#include "stream/log/LogError.h"
#include "tsmux/TsAudioInputStatus.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kMPEG1SamplesPerFrame = 1152;

constexpr CAudioES::ReadForm kTSRead = {.banner = "== CMPEG1AudioES::Read ================\n",
                                        .writeModeCode = kErrTsMPEG1ReadInWriteMode,
                                        .writeModeText = "MPEG1-Audio Read called in write mode\n",
                                        .tooSmallCode = kErrTsMPEG1TooSmallStream,
                                        .invalidCode = kErrTsMPEG1InvalidAudio,
                                        .probeSize = 4,
                                        .checkBits = false,
                                        .only48kHz = false,
                                        .dumpAfterLastPacket = false};

}  // namespace

namespace qv::tsmux {

/// The transport-stream form: refuses all but Layer II and cuts with CMPEG1TSSrc. The header parse has already
/// refused the free format (bit-rate index 0): its frames have no size to cut by.
class CMPEG1AudioES::TSSteps final : public PackerSteps {
 public:
  TSSteps(CMPEG1AudioES& es, CAudioPES* pes) : m_es(es), m_pes(pes) {}

  bool HasPacker() const override { return m_es.m_pTSSrc != nullptr; }
  int32_t CheckHead(const uint8_t* head) override {
    if ((head[1] & 0x0E) != 0x0C)
      return LogError(kErrTsMPEG1NotLayer2, "Not MPEG1-Audio Layer II (0x%02X)\n", head[1]);
    return 0;
  }
  int32_t MakePacker(const uint8_t*) override {
    int32_t made = 0;
    std::unique_ptr<CMPEG1TSSrc> src(
        new (std::nothrow) CMPEG1TSSrc(m_es.udwSampleRate, kMPEG1SamplesPerFrame, m_es.m_VOBParam, &made));
    if (!src) return LogError(kErrTsMPEG1SrcAlloc, "Cannot alloc memory for TS Src Obj.\n");
    if (made < 0) return made;
    m_es.m_pTSSrc = std::move(src);
    return 0;
  }
  int32_t CutPacket(uint32_t* isEnd) override {
    return m_es.m_pTSSrc->Read(&m_es, m_pes, isEnd, m_es.ByteOfFrame(), kMPEG1SamplesPerFrame);
  }
  void DropPacker() override { m_es.m_pTSSrc.reset(); }

 private:
  CMPEG1AudioES& m_es;
  CAudioPES* m_pes;
};

int32_t CMPEG1AudioES::ReadForTS(CAudioPES* pes, uint32_t* isEnd) {
  TSSteps steps(*this, pes);
  return RunRead(kTSRead, steps, isEnd);
}

}  // namespace qv::tsmux
