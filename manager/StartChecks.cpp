#include "manager/StartChecks.h"

#include "QvMpgRecords.h"
#include "QvOutput.h"
#include "manager/AudioInputs.h"
#include "stream/es/AudioESStatus.h"
#include "stream/log/LogError.h"
#include "stream/mux/CVOB_AVSystem.h"

using qv::stream::LogError;

namespace qv::manager {

namespace {

/// The VOB's audio packers take 48 kHz only, and LPCM of 16 bits only.
int32_t CheckVOBAudio(uint16_t outFormat, const SqvEncParam& enc) {
  if (outFormat & kQvOutLPCM) {
    const uint32_t rate = AudioRateOfCode(enc.pcmParam.fuwSampleRate);
    const uint32_t channels = enc.pcmParam.fuwChannelConfig <= 1 ? 1 : 2;
    const uint32_t bits = enc.pcmParam.fuwQuantization != 0 ? 16 : 8;
    if (rate != 48000)
      return LogError(kErrPCMInvalidAudio, "Invalid audio data (rate=%d,channel=%d,bit=%d)\n", rate, channels, bits);
    if (bits != 16) return LogError(kErrPCMNot16Bit, "VOB only support 16bit audio (%d not)\n", bits);
    return 0;
  }
  if (outFormat & kQvOutAC3) {
    const uint32_t rate = AudioRateOfCode(enc.ac3Param.fuwSampleRate);
    if (rate != 48000) return LogError(kErrAC3Not48kHz, "VOB only support 48kHz audio (%d not)\n", rate);
    return 0;
  }
  if (outFormat & kQvOutMPEG1Audio) {
    const uint32_t rate = AudioRateOfCode(enc.mp2Param.fuwSampleRate);
    if (rate != 48000) return LogError(kErrMPEG1AudioNot48kHz, "VOB only support 48kHz audio (%d not)\n", rate);
  }
  return 0;
}

}  // namespace

int32_t CheckOutputsAtStart(uint16_t outFormat, const SqvEncParam& enc) {
  const uint32_t video = (outFormat & kQvOutVideoES) ? enc.videoParam.udwBitRate : 0;
  const uint32_t audio = AudioBitRate(enc, outFormat);
  const bool videoRateKnown = !(outFormat & kQvOutVideoES) || video != 0;
  if (outFormat & kQvOutVOB) {
    if (int32_t rc = CheckVOBAudio(outFormat, enc); rc != 0) return rc;
    if (videoRateKnown && !CVOB_AVSystem::CarriesRates(video, audio)) {
      return LogError(kErrStartVOBRatesTooHigh, "VOB mux rate cannot carry video %d and audio %d bit/s\n", video,
                      audio);
    }
    return 0;
  }
  if (outFormat & kQvOutProgram) {
    // A program stream has no form for LPCM: its multiplexer would never take the audio.
    if (outFormat & kQvOutLPCM) return LogError(kErrStartIllegalOutFormat, "Illegal OutFormat\n");
    const uint32_t system = enc.muxParam.udwSystemBitRate;
    if (videoRateKnown && uint64_t{system} < uint64_t{video} + audio) {
      return LogError(kErrStartPSRateTooLow, "System bit rate %d below video %d and audio %d bit/s\n", system,
                      video, audio);
    }
  }
  return 0;
}

}  // namespace qv::manager
