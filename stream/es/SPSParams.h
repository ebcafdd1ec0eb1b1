#pragma once
// The program-stream multiplexer's parameter record, filled by the input creators and read back by the
// elementary-stream packers to size their packets for one pack.

#include <cstddef>
#include <cstdint>

struct SPSParams {
  uint32_t dbSamplingRate;
  uint32_t iNumChannel;
  uint32_t iSamplingBit;
  uint32_t dbFrameRate;  // frames per 10,000 s: 299700 or 250000
  uint32_t udwVOBID;     // 0xFFFFFFFF: not given
  uint32_t udwCELLID;    // 0xFFFFFFFF: not given
  uint32_t udwStartPTM;  // 0xFFFFFFFF: not given
  uint32_t udwAudioBitRate;
  uint32_t udwVideoBitRate;
  uint32_t udwPlayTimeOf1AudioFrame;
  uint32_t udwAudioBound;
  uint32_t udwSystemBitRate;
  uint32_t udwAudioStartPTS;
  uint32_t udwVideoStartPTS;
  uint32_t udwAudioID;
  uint32_t udwVideoID;
  uint32_t isSystemRateControl;
  uint32_t isCopyright;
  uint16_t uwPackSize;
  uint16_t fuwSampleRate;
  uint16_t fuwBitRate;
  uint16_t fuwBitStreamMode;
  uint16_t fuwAudioCodingMode;
  uint16_t fuwSurroundMode;
  uint32_t isCopyrightProtected;
  uint32_t isOriginal;
  uint16_t fuwOutFormat;
  uint16_t uwProgramStreamMapSize;
  uint16_t uwSystemHeaderSize;
};

static_assert(sizeof(SPSParams) == 100);
static_assert(offsetof(SPSParams, uwPackSize) == 72);
static_assert(offsetof(SPSParams, isCopyrightProtected) == 84);
static_assert(offsetof(SPSParams, fuwOutFormat) == 92);
static_assert(offsetof(SPSParams, uwSystemHeaderSize) == 96);

/// Traces the fields the multiplexers report when they take a parameter record, one line each.
void TraceSPSParams(const SPSParams& p);
