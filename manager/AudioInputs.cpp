/*
 * Turns the encoder parameters into an audio elementary-stream object that is open on the given
 * stream and published for the stream threads. The three creators run the same steps: read the
 * parameters, allocate the object, set its sample format, fill the multiplexer record if there is
 * one, then open and publish. Codes become real numbers through AudioRateOfCode and AudioBitRate,
 * so the object and the multiplexer record work from the same rates. Publishing comes last, so
 * whoever loads pInAudio gets an object that is already set up and open.
 */
#include "manager/AudioInputs.h"

#include <array>
#include <memory>
#include <new>

#include "QvOutput.h"
#include "QvMpgRecords.h"
#include "manager/CEncParam.h"
#include "manager/CEncStatus.h"
#include "manager/ManagerLog.h"
#include "stream/es/CAC3AudioES.h"
#include "stream/es/CMPEG1AudioES.h"
#include "stream/es/CPCMAudioES.h"
#include "stream/es/SPSParams.h"

namespace qv::manager {

namespace {

// One frame after the packers' default start (17162), as for the video.
constexpr uint32_t kStartPTSNTSC = 20165;
// A frame lasts 3600 ticks of the 90 kHz clock at 25 frames a second (17162 + 3600 = 20762) and
// 3003 at 29.97 (17162 + 3003 = 20165).
constexpr uint32_t kStartPTSPAL = 20762;

// Coded bit rates by the board's code; MPEG audio uses the first 15.
constexpr std::array<uint32_t, 19> kCodedBitRates = {32000,  40000,  48000,  56000,  64000,  80000,  96000,
                                                     112000, 128000, 160000, 192000, 224000, 256000, 320000,
                                                     384000, 448000, 512000, 576000, 640000};

// `codes` is how many table entries the coder may use and must not exceed the table's size. Code
// 15 gives 448000 with the 19 AC-3 codes but 0 with the 15 of MPEG audio.
uint32_t CodedBitRate(uint16_t code, size_t codes) { return code < codes ? kCodedBitRates[code] : 0; }

/// The packer's first PTS by the video format; other formats keep the packer's default.
void SetInitialPTS(const SqvEncParam& enc, uint32_t* pts) {
  if (enc.videoParam.fuwType == 0) *pts = kStartPTSNTSC;
  else if (enc.videoParam.fuwType == 1) *pts = kStartPTSPAL;
}

/// One frame's play time in 90 kHz ticks: samples per frame x 90,000 over the rate (never 0: AudioRateOfCode).
uint32_t FrameTime(uint32_t samplesTimesTicks, uint32_t rate) { return samplesTimesTicks / rate; }

// Takes ownership of `es`. If the open fails the object is deleted on return; after a good open
// its bare pointer goes to the status record, which from then on holds the only reference.
template <typename ES>
int32_t OpenAndPublish(std::unique_ptr<ES> es, CEncStatus* status, CStream* input) {
  const int32_t rc = es->Open(input, nullptr);
  if (rc < 0) return rc;
  status->Streams().pInAudio.store(es.release());
  return 0;
}

}  // namespace

uint32_t AudioRateOfCode(uint16_t code) {
  switch (code) {
    case 0: return 48000;
    case 2: return 32000;
    default: return 44100;
  }
}

// The test order decides when several audio bits are set: the first match wins and the others add
// nothing. LPCM has no rate table, so its rate is computed: two channels x 16 bits x 48000 =
// 1,536,000 bits a second.
uint32_t AudioBitRate(const SqvEncParam& enc, uint16_t outFormat) {
  if (outFormat & kQvOutLPCM) {
    const SqvQVAudioPCMParam p = enc.pcmParam;
    const uint32_t channels = p.fuwChannelConfig <= 1 ? 1 : 2;
    const uint32_t bits = p.fuwQuantization != 0 ? 16 : 8;
    return channels * bits * AudioRateOfCode(p.fuwSampleRate);
  }
  if (outFormat & kQvOutAC3) return CodedBitRate(enc.ac3Param.fuwBitRate, 19);
  if (outFormat & kQvOutMPEG1Audio) return CodedBitRate(enc.mp2Param.fuwBitRate, 15);
  return 0;
}

}  // namespace qv::manager

using qv::manager::AudioRateOfCode;
using qv::manager::LogFailure;

int32_t CreateInputPCMWAV(CEncObject*, CEncParam* param, CEncStatus* status, CStream* input, SPSParams* ps) {
  SqvEncParam enc{};
  if (int32_t rc = param->GetEncParam(&enc); rc < 0) return rc;
  std::unique_ptr<CPCMAudioES> es(new (std::nothrow) CPCMAudioES);
  if (!es) return LogFailure(qv::manager::kErrAllocPCMInput, "Alloc CPCMAudioES");
  const SqvQVAudioPCMParam p = enc.pcmParam;
  es->udwSampleRate = AudioRateOfCode(p.fuwSampleRate);
  es->udwNumChannel = p.fuwChannelConfig <= 1 ? 1 : 2;
  es->udwBitPerSample = p.fuwQuantization != 0 ? 16 : 8;
  // Without a multiplexer record the object keeps its own packer values and only the sample format
  // is set.
  if (ps) {
    qv::manager::SetInitialPTS(enc, &es->m_VOBParam.udwInitialPTS);
    // Emphasis comes from the current encoder status, not from the job's parameters like the other
    // values here.
    es->m_VOBParam.fudwEmphasis = status->ReadStatus().isAEmphasis;
    const SqvVOBParam vob = enc.vobParam;
    // The mute and dynamic range values replace the object's own only when the job marks them as
    // user parameters.
    if (vob.isUserParam) {
      es->m_VOBParam.fudwMute = vob.isPCMMute;
      es->m_VOBParam.fudwDynamicRangeCtrl = vob.isDRangeCtrl;
      es->m_VOBParam.udwDynamicRangeCtrlX = static_cast<uint32_t>(vob.wDRangeCtrlX);
      es->m_VOBParam.udwDynamicRangeCtrlY = static_cast<uint32_t>(vob.wDRangeCtrlY);
    }
    ps->dbSamplingRate = es->udwSampleRate;
    ps->iNumChannel = es->udwNumChannel;
    ps->iSamplingBit = es->udwBitPerSample;
    ps->udwAudioBitRate = qv::manager::AudioBitRate(enc, kQvOutLPCM);
    // 150 ticks of 90 kHz are 1/600 second, or 80 samples at 48 kHz; the time does not depend on
    // the sampling rate.
    ps->udwPlayTimeOf1AudioFrame = 150;
    ps->udwAudioBound = 0;
  }
  // The record is filled before the open, so its audio fields stay changed even when the open
  // fails.
  return qv::manager::OpenAndPublish(std::move(es), status, input);
}

int32_t CreateInputAC3wTC_AUDIO(CEncObject*, CEncParam* param, CEncStatus* status, CStream* input, SPSParams* ps) {
  SqvEncParam enc{};
  if (int32_t rc = param->GetEncParam(&enc); rc < 0) return rc;
  std::unique_ptr<CAC3AudioES> es(new (std::nothrow) CAC3AudioES);
  if (!es) return LogFailure(qv::manager::kErrAllocAC3Input, "Alloc CAC3AudioES");
  const SqvQVAudioAC3Param p = enc.ac3Param;
  es->udwSampleRate = AudioRateOfCode(p.fuwSampleRate);
  es->udwNumChannel = p.fuwAudioCodingMode == 1 ? 1 : 2;
  es->udwBitPerSample = 16;
  if (ps) {
    qv::manager::SetInitialPTS(enc, &es->m_VOBParam.udwInitialPTS);
    ps->dbSamplingRate = es->udwSampleRate;
    ps->iNumChannel = es->udwNumChannel;
    ps->iSamplingBit = es->udwBitPerSample;
    ps->udwAudioBitRate = qv::manager::AudioBitRate(enc, kQvOutAC3);
    // 138,240,000 is 1536 samples x 90,000. That gives 2880 ticks at 48 kHz and 4320 at 32 kHz; at
    // 44.1 kHz the division drops the fraction and gives 3134.
    ps->udwPlayTimeOf1AudioFrame = qv::manager::FrameTime(138'240'000, es->udwSampleRate);
    ps->udwAudioBound = 0;
  }
  return qv::manager::OpenAndPublish(std::move(es), status, input);
}

int32_t CreateInputMPEG1_AUDIO(CEncObject*, CEncParam* param, CEncStatus* status, CStream* input, SPSParams* ps) {
  SqvEncParam enc{};
  if (int32_t rc = param->GetEncParam(&enc); rc < 0) return rc;
  std::unique_ptr<CMPEG1AudioES> es(new (std::nothrow) CMPEG1AudioES);
  if (!es) return LogFailure(qv::manager::kErrAllocMPEG1AudioInput, "Alloc CMPEG1AudioES");
  const SqvQVAudioMPEG1AParam p = enc.mp2Param;
  es->udwSampleRate = AudioRateOfCode(p.fuwSampleRate);
  es->udwNumChannel = p.fuwCodingMode == 0 ? 1 : 2;
  es->udwBitPerSample = 16;
  if (ps) {
    qv::manager::SetInitialPTS(enc, &es->m_VOBParam.udwInitialPTS);
    ps->dbSamplingRate = es->udwSampleRate;
    ps->iNumChannel = es->udwNumChannel;
    ps->iSamplingBit = es->udwBitPerSample;
    ps->udwAudioBitRate = qv::manager::AudioBitRate(enc, kQvOutMPEG1Audio);
    // 103,680,000 is 1152 samples x 90,000: 2160 ticks at 48 kHz, 3240 at 32 kHz and, rounded
    // down, 2351 at 44.1 kHz.
    ps->udwPlayTimeOf1AudioFrame = qv::manager::FrameTime(103'680'000, es->udwSampleRate);
    // MPEG-1 audio is the one format here that counts in the audio bound; the LPCM and AC-3
    // creators set 0.
    ps->udwAudioBound = 1;
  }
  return qv::manager::OpenAndPublish(std::move(es), status, input);
}
