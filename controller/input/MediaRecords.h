#pragma once
// The records the AVI/WAV reader fills for its callers: a stream's description in the fixed 132-byte form the
// encode dialogs keep, and the file's summary.

#include <cstddef>
#include <cstdint>

#include "platform/media/Vfw.h"

/// A stream as the reader describes it (AVISTREAMINFO cut down, with the sound format and the frame depth).
struct SMediaStreamInfo {
  uint32_t fccType;          // "vids", "auds"
  uint32_t fccHandler;
  uint32_t dwScale;
  uint32_t dwRate;           // dwRate / dwScale: frames or sample frames per second
  uint32_t dwStart;
  uint32_t dwLength;         // frames, or sample frames
  uint32_t dwInitialFrames;
  uint32_t dwSampleSize;
  qv::media::RECT rcFrame;
  qv::media::PCMWAVEFORMAT wfFormat;  // sound only; zero for video
  char szName[64];
  uint32_t dwBitsPerPixel;   // of the stream's own decompressed frames (0 until the stream is opened)
};
static_assert(sizeof(SMediaStreamInfo) == 132);
static_assert(offsetof(SMediaStreamInfo, rcFrame) == 32);
static_assert(offsetof(SMediaStreamInfo, wfFormat) == 48);
static_assert(offsetof(SMediaStreamInfo, szName) == 64);
static_assert(offsetof(SMediaStreamInfo, dwBitsPerPixel) == 128);

/// The file as the reader describes it.
struct SMediaFileInfo {
  uint32_t dwStreams;
  uint32_t dwWidth;
  uint32_t dwHeight;
  char szFileType[64];
};
static_assert(sizeof(SMediaFileInfo) == 76);
