#pragma once
// Status codes of the audio elementary streams and their packers.

#include <cstdint>

enum AC3AudioESStatus : int32_t {
  kErrAC3Format = -31145,
  kErrAC3Fscod = -31146,
  kErrAC3ReadInWriteMode = -31147,
  kErrAC3Frmsizecod = -31148,
  kErrAC3TooSmallStream = -31149,
  kErrAC3WriteInfoInReadMode = -31150,
  kErrAC3DualMono = -31152,
  kErrAC3Not48kHz = -31154,
  kErrAC3InvalidAudio = -31551,
  kErrAC3InvalidBitrate = -31860,
  kErrAC3VOBSrcAlloc = -21104,
  kErrAC3PESAlloc = -21105,
};

enum MPEG1AudioESStatus : int32_t {
  kErrMPEG1AudioReadInWriteMode = -31824,
  kErrMPEG1AudioInvalidAudio = -31825,
  kErrMPEG1AudioFormat = -31826,
  kErrMPEG1AudioFscod = -31827,
  kErrMPEG1AudioFrmsizecod = -31828,
  kErrMPEG1AudioWriteInfoInReadMode = -31829,
  kErrMPEG1AudioTooSmallStream = -31402,
  kErrMPEG1AudioNot48kHz = -31861,
  kErrMPEG1AudioInvalidBitrate = -31862,
  kErrMPEG1AudioVOBSrcAlloc = -21402,
  kErrMPEG1AudioPESAlloc = -21419,
};

enum PCMAudioESStatus : int32_t {
  kErrPCMReadInWriteMode = -31155,
  kErrPCMWriteInReadMode = -31156,
  kErrPCMWriteInfoInReadMode = -31157,
  kErrPCMNot48kHz = -31158,
  kErrPCMNot16Bit = -31159,
  kErrPCMInvalidAudio = -31552,
  kErrPCMIllegalData = -31855,
  kErrPCMVOBSrcAlloc = -21107,
  kErrPCMESDstAlloc = -21108,
  kErrPCMPESAlloc = -21109,
  kErrPCMAdjustAreaAlloc = -21110,
  kErrPCMWavHeaderAlloc = -21132,
};
