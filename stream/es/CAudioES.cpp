/*
 * Drives each read call through one fixed sequence, in which the header is probed and checked only
 * while no packer exists. RunRead reaches the packer through PackerSteps alone; Read and ReadForPS
 * give it different texts and a different multiplexer. The steps object lives for one call, while
 * the packer stays in the stream between calls and is the sign that the format was accepted. Open
 * has to come first, since it sets the mode that the reads and WriteInfo test.
 */
#include "stream/es/CAudioES.h"

#include <algorithm>
#include <cassert>
#include <cstring>
#include <memory>

#include "stream/log/CLogObject.h"
#include "stream/log/LogError.h"

using qv::stream::LogError;

namespace {

constexpr uint32_t kMaxProbe = 16;

}  // namespace

/// The DVD and program-stream forms: the codec's packer, kept by the base.
class CAudioES::VOBSteps final : public CAudioES::PackerSteps {
 public:
  VOBSteps(CAudioES& es, CAudioVOB_PES* pes, qv::stream::PSMuxPort* mux) : m_es(es), m_pes(pes), m_mux(mux) {}

  // The packer belongs to the stream, so it is found again by the next call's steps object,
  // whichever of the two forms that call uses.
  bool HasPacker() const override { return m_es.m_pVOBSrc != nullptr; }
  int32_t MakePacker(const uint8_t*) override {
    std::unique_ptr<qv::stream::AudioVOBPacker> packer;
    // The result is stored only on success, so after a refusal the pointer stays null and the next
    // read probes again.
    const int32_t status = m_es.CreatePacker(m_mux, &packer);
    if (status < 0) return status;
    m_es.m_pVOBSrc = std::move(packer);
    return 0;
  }
  int32_t CutPacket(uint32_t* isEnd) override {
    const int32_t status =
        m_es.m_pVOBSrc->ReadPES(&m_es, m_pes, isEnd, m_mux, m_es.m_udwByteOfFrame, m_es.m_udwSampleOfFrame);
    // Empties the record, so that a caller never finds an old area in it after an error.
    if (status < 0) m_pes->Set(nullptr, 0, 0, 0);
    return status;
  }
  void DropPacker() override { m_es.m_pVOBSrc.reset(); }

 private:
  CAudioES& m_es;
  CAudioVOB_PES* m_pes;
  qv::stream::PSMuxPort* m_mux;
};

CAudioES::CAudioES(const CodecTexts& texts) : m_texts(texts) {
  g_LogObject.PrintTrace("== %s::constructor =================\n", m_texts.className);
  SetDefaults();
}

CAudioES::~CAudioES() {
  g_LogObject.PrintTrace("== %s::destructor =================\n", m_texts.className);
  // What a codec keeps of the stream went with its members; Close's hook is not called from here.
  CloseStream();
}

int32_t CAudioES::Open(CStream* stream, qv::stream::OutputRequestQueue* destination) {
  g_LogObject.PrintTrace("== %s::Open ================\n", m_texts.className);
  const int32_t status = CAVStream::Open(stream, destination);
  if (status < 0) return status;
  // The mode changes only once the wrapper is open. Before a first Open it is 0, and a read is
  // refused as one in write mode.
  m_isReadMode = destination == nullptr ? 1 : 0;
  DumpProperties();
  return 0;
}

int32_t CAudioES::Close() {
  ReleaseCodecState();
  CloseStream();
  return 0;
}

void CAudioES::CloseStream() {
  g_LogObject.PrintTrace("== %s::Close ================\n", m_texts.className);
  m_pVOBSrc.reset();
  CAVStream::Close();
}

int32_t CAudioES::Read(CAudioVOB_PES* pes, uint32_t* isEnd) {
  VOBSteps steps(*this, pes, nullptr);
  return RunRead(m_texts.read, steps, isEnd);
}

int32_t CAudioES::ReadForPS(CAudioVOB_PES* pes, uint32_t* isEnd, qv::stream::PSMuxPort* mux) {
  VOBSteps steps(*this, pes, mux);
  return RunRead(m_texts.readForPS, steps, isEnd);
}

int32_t CAudioES::WriteInfo(uint32_t* frames, uint32_t size[2]) {
  g_LogObject.PrintTrace("== %s::WriteInfo ================\n", m_texts.className);
  if (m_isReadMode) return LogError(m_texts.writeInfoInReadModeCode, m_texts.writeInfoInReadModeText);
  const int32_t status = GetStreamSize(size);
  if (status < 0) return status;
  *frames = 0;
  DumpProperties();
  return 0;
}

int32_t CAudioES::RunRead(const ReadForm& form, PackerSteps& steps, uint32_t* isEnd) {
  g_LogObject.PrintTrace(form.banner);
  *isEnd = 0;
  if (!m_isReadMode) return LogError(form.writeModeCode, form.writeModeText);

  if (!steps.HasPacker()) {
    // head holds 16 bytes, and a larger probeSize would run past it.
    assert(form.probeSize <= kMaxProbe);
    uint8_t head[kMaxProbe] = {};
    int32_t status = 0;
    if (form.probeSize > 0) {
      bool probed = false;
      status = ProbeHead(head, form.probeSize, form.tooSmallCode, isEnd, &probed);
      // Without all the bytes the call ends with 0: *isEnd is 1 if the input was empty, else the
      // caller has to come again.
      if (status < 0 || !probed) return status;
      status = ParseHeader(head, form.probeSize);
      if (status < 0) return status;
    }
    status = steps.CheckHead(head);
    if (status < 0) return status;
    const bool rateOk = udwSampleRate == 48000 ||
                        (!form.only48kHz && (udwSampleRate == 44100 || udwSampleRate == 32000));
    const bool bitsOk = !form.checkBits || udwBitPerSample == 8 || udwBitPerSample == 16;
    // The channel limit holds for each form. An AC-3 header with channel mode 7 gives 5 channels
    // and is refused here, before a packer exists.
    if (!rateOk || (udwNumChannel != 1 && udwNumChannel != 2) || !bitsOk) {
      if (form.checkBits)
        return LogError(form.invalidCode, "Invalid audio data (rate=%d,channel=%d,bit=%d)\n", udwSampleRate,
                        udwNumChannel, udwBitPerSample);
      return LogError(form.invalidCode, "Invalid audio data (rate=%d,channel=%d)\n", udwSampleRate, udwNumChannel);
    }
    status = steps.MakePacker(head);
    if (status < 0) return status;
  }

  // The call that makes the packer also cuts the first packet, which starts with the probed bytes
  // because the probe gave them back.
  const int32_t status = steps.CutPacket(isEnd);
  const bool ended = *isEnd != 0;
  if (status < 0 || ended) steps.DropPacker();  // a later call probes again
  if (status < 0) return status;
  if (!ended || form.dumpAfterLastPacket) DumpProperties();
  return status;
}

int32_t CAudioES::ProbeHead(uint8_t* head, uint32_t size, int32_t tooSmallCode, uint32_t* isEnd, bool* probed) {
  *probed = false;
  CPluralArea* raw = nullptr;
  uint32_t read = 0;
  uint32_t end = 0;
  // The qualified name reaches the wrapper's byte read; the Read of this class delivers packets.
  int32_t status = CAVStream::Read(&raw, size, &read, &end);
  std::unique_ptr<CPluralArea> area(raw);
  if (status < 0) return status;
  // Whatever came goes back: the packer reads the header again as part of the first packet, and a probe that
  // found too little starts again from the same place.
  uint32_t copied = 0;
  if (area) {
    status = CopyHead(area.get(), head, size, &copied);
    // The bytes go back even when the copy failed, and the copy's error is then kept over one from
    // Unread.
    const int32_t unread = CAVStream::Unread(area.get(), 0);
    if (status >= 0) status = unread;
  }
  if (status < 0) return status;
  // With a probe of 8, five bytes so far give 0 and a new try later, five bytes at the end of the
  // input give the error, and none at the end gives the warning with *isEnd 1.
  if (read < size) {
    if (!end) return 0;
    if (read > 0) return LogError(tooSmallCode, "Too small stream\n");
    g_LogObject.PrintWarning("! Warning : ");
    g_LogObject.PrintWarning("No output stream\n");
    *isEnd = 1;
    return 0;
  }
  *probed = true;
  return 0;
}

int32_t CAudioES::CopyHead(CPluralArea* area, uint8_t* out, uint32_t size, uint32_t* copied) {
  *copied = 0;
  uint32_t count = 0;
  if (int32_t s = area->Register(&count); s < 0) return s;
  // With size 8 and pieces of 3 and 10 bytes, this copies 3, then 5, and stops. An area shorter
  // than size is no error here; the caller has to look at *copied.
  for (uint32_t i = 0; i < count && *copied < size; ++i) {
    uint8_t* data = nullptr;
    uint32_t n = 0;
    if (int32_t s = area->Index(i, &data, &n); s < 0) return s;
    const uint32_t take = std::min(n, size - *copied);
    // An empty piece is skipped, since memcpy must not be given a null pointer even for zero
    // bytes.
    if (take > 0) std::memcpy(out + *copied, data, take);
    *copied += take;
  }
  return 0;
}
