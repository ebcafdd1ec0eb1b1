#pragma once
// What the stream pipeline shares with the encoder manager's exported interface: the encoder object's handle, the
// application's output function, and the output format bits, which are also the stream types passed to that
// function.

#include <cstdint>

// Opaque handle: the address of one of the manager's encoder objects, validated by the manager before use.
struct QvEncObject;
typedef QvEncObject* HEOBJ;

/// Output format bits (`fuwOutFormat`); the same values are the stream types passed to `qvOutputCallback`.
enum : uint16_t {
  kQvOutVideoES = 0x0001,       // MPEG-2 video elementary stream, target pOut[1]
  kQvOutLPCM = 0x0010,          // linear PCM as a WAV file, target pOut[0]
  kQvOutAC3 = 0x0020,           // AC-3, target pOut[0]; needs bit 0 of fudwFuncID
  kQvOutMPEG1Audio = 0x0040,    // MPEG-1 Layer II audio, target pOut[0]
  kQvOutVideoToFirst = 0x1000,  // the video elementary stream goes to pOut[0] as well
  kQvOutProgram = 0x4000,       // MPEG-2 program stream, target pOut[0]
  kQvOutVOB = 0x8000,           // DVD VOB file, target pOut[0]

  kQvOutAudioBits = kQvOutLPCM | kQvOutAC3 | kQvOutMPEG1Audio,  // any audio stream
  kQvOutESBits = kQvOutVideoES | kQvOutAudioBits,               // any elementary stream
};
static_assert(kQvOutAudioBits == 0x0070 && kQvOutESBits == 0x0071);

/// The application's output function (output type 1). Called on the encoder object's file-output thread with the
/// object's handle, the output format bit of the stream and one piece of encoded data; a negative result stops the
/// output with that status.
typedef int32_t (*qvOutputCallback)(HEOBJ hObj, uint16_t fuwStreamType, const void* pData, uint32_t udwByteOfData);
