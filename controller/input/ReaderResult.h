#pragma once
// The results of the AVI/WAV reader, its direct WAV reader and its sample-rate converter: 16-bit values, 0 for
// success. They travel up unchanged as the detail of the reader's failure code -51000, and the error dialog
// chooses its message by them. (Decimal values, the hexadecimal ones beside them.)

#include <cstdint>

enum ReaderResult : int32_t {
  kReaderOk = 0,
  kReaderBadArgument = 256,        // 0x100: no file open, stream number out of range, stream already or not open,
                                   //        read outside the data
  kReaderCannotConvert = 273,      // 0x111: not audio, not one of the eight rates, not 16-bit, not 1 or 2 channels
  kReaderBadQuality = 274,         // 0x112: conversion quality character outside '0'-'3'
  kReaderBadTarget = 275,          // 0x113: conversion target other than '8' (48 kHz)
  kReaderOutOfOrder = 276,         // 0x114: converted read not continuing where the last one ended
  kReaderWaveOpen = 513,           // 0x201: the WAV file cannot be opened
  kReaderWaveClose = 514,          // 0x202: the WAV file cannot be closed
  kReaderWaveSeek = 515,           // 0x203
  kReaderWaveRead = 516,           // 0x204: read failed or short
  kReaderFileSize = 527,           // 0x20F: the file's size cannot be read
  kReaderNoMemory = 529,           // 0x211
  kReaderFreeMemory = 530,         // 0x212
  kReaderInternal = 1024,          // 0x400: frame header shorter than 40 bytes, converter input exhausted, other
                                   //        unexpected result
  kReaderNotPcm = 2048,            // 0x800: audio format not PCM (or its format block shorter than 14 bytes)
  kReaderWaveTooLarge = 2049,      // 0x801: WAV file of 4 GB or more
  kReaderNotCanonicalWave = 2050,  // 0x802: not a canonical RIFF WAVE PCM file; the file is then read as AVI
  kReaderNoDecompressor = 2065,    // 0x811: no decompressor for the video stream
  kReaderDepthRefused = 2079,      // 0x81F: the decompressor refuses the requested RGB depth
  kReaderAviFileFailed = 32768,    // 0x8000: an AVIFile call failed; its error value is kept
};
