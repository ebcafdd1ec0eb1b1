#pragma once
// Status codes of the readers of a file-multiplex job's audio file.

#include <cstdint>

enum AudioFileReaderStatus : int32_t {
  kErrAudioReaderNoRiffKey = -31542,
  kErrAudioReaderNotRiff = -31534,
  kErrAudioReaderNoWaveKey = -31543,
  kErrAudioReaderNotWave = -31535,
  kErrAudioReaderNoDataKey = -31544,
  kErrAudioReaderNoDataChunk = -31536,
  kErrAudioReaderNoSync = -31537,
  kErrAudioReaderNoHeader = -31538,
  kErrAudioReaderInvalidData = -31539,
  kErrAudioReaderNot48kHz = -31540,
  kErrAudioReaderDataSize = -31541,
  kErrAudioReaderAlloc = -21138,
  kErrAC3ReaderNullFrame = -31553,
  kErrMPEG1ReaderNullFrame = -31506,
  kErrMPEG1ReaderBitrate = -31148,
};
