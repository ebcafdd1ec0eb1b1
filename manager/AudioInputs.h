#pragma once
// The audio inputs of the stream threads: the audio elementary-stream object over the job's audio stream, for the
// elementary-stream, program-stream and VOB format threads. With a multiplexer parameter record the creator also
// fills the record's audio fields and the packer's start PTS.

#include <cstdint>

class CEncObject;
class CEncParam;
class CEncStatus;
class CStream;
struct SPSParams;
struct SqvEncParam;

namespace qv::manager {

enum AudioInputStatus : int32_t {
  kErrAllocPCMInput = -21227,
  kErrAllocAC3Input = -21228,
  kErrAllocMPEG1AudioInput = -21422,
};

/// Sampling rate of a board rate code: 0 48 kHz, 2 32 kHz, anything else 44.1 kHz.
uint32_t AudioRateOfCode(uint16_t code);

/// Bits a second of the audio stream that `outFormat` asks for (LPCM before AC-3 before MPEG-1 audio), as the
/// creators give it to a multiplexer; 0 without audio or for a code the board has no rate for.
uint32_t AudioBitRate(const SqvEncParam& enc, uint16_t outFormat);

}  // namespace qv::manager

/// Create the audio object on `input` (opened in read mode) and publish it in pInAudio. Returns 0, the allocation
/// code of the object, or the failure of the parameter read or the open; on failure nothing is published.
[[nodiscard]] int32_t CreateInputPCMWAV(CEncObject* object, CEncParam* param, CEncStatus* status, CStream* input,
                                        SPSParams* ps);
[[nodiscard]] int32_t CreateInputAC3wTC_AUDIO(CEncObject* object, CEncParam* param, CEncStatus* status,
                                              CStream* input, SPSParams* ps);
[[nodiscard]] int32_t CreateInputMPEG1_AUDIO(CEncObject* object, CEncParam* param, CEncStatus* status,
                                             CStream* input, SPSParams* ps);
