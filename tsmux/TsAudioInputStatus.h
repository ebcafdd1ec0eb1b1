#pragma once
// Status codes of the transport-stream multiplexer's audio inputs: their sources, packers and file readers.

#include <cstdint>

enum TsAC3InputStatus : int32_t {
  kErrTsAC3ReadInWriteMode = -31117,
  kErrTsAC3InvalidAudio = -31118,
  kErrTsAC3TooSmallStream = -31149,
  kErrTsAC3SrcAlloc = -21154,
  kErrTsAC3RateNotSupported = -31110,
  kErrTsAC3DualMono = -31111,
  kErrTsAC3PESAlloc = -21150,
  kErrTsAC3MultiAreaAlloc = -21475,
  kErrTsAC3InvalidData = -31539,
  kErrTsAC3ReadBufferAlloc = -21138,
  // Streams of a later syntax (E-AC-3, bsid above 8) carry frames that the frame tables do not size.
  kErrTsAC3Bsid = -31122,
};

enum TsMPEG1InputStatus : int32_t {
  kErrTsMPEG1ReadInWriteMode = -31119,
  kErrTsMPEG1InvalidAudio = -31120,
  kErrTsMPEG1TooSmallStream = -31402,
  kErrTsMPEG1SrcAlloc = -21155,
  kErrTsMPEG1RateNotSupported = -31113,
  kErrTsMPEG1InvalidBitrate = -31862,
  kErrTsMPEG1PESAlloc = -21151,
  kErrTsMPEG1Fscod = -31146,
  kErrTsMPEG1ReadBufferAlloc = -21138,
  kErrTsMPEG1DataSize = -31556,
  kErrTsMPEG1NullFrame = -31506,
  kErrTsMPEG1NoHeader = -31545,
  kErrTsMPEG1InvalidData = -31547,
  // Only MPEG-1 (ID 1) Layer II frames have the sizes and the 1152 samples the packer counts.
  kErrTsMPEG1NotLayer2 = -31121,
};
