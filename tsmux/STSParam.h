#pragma once
// The stream parameters of the transport-stream system multiplexer, copied whole into it; the packet writers read
// the PIDs, the frame rate and the AC-3 codes from it.

#include <cstdint>

struct STSParam {
  uint32_t dbAC3SamplingRate;  // Hz
  int32_t iAC3NumChannel;
  int32_t iAC3SamplingBit;
  uint32_t dbMP2SamplingRate;  // Hz
  int32_t iMP2NumChannel;
  int32_t iMP2SamplingBit;
  uint32_t dbFrameRate;  // frames per 10000 s: 299700 or 250000
  uint32_t udwStartPTM;  // 90 kHz ticks; 0xFFFFFFFF = not set
  uint32_t udwAC3AudioBitRate;
  uint32_t udwMP2AudioBitRate;
  uint32_t udwVideoBitRate;
  uint32_t udwAC3PlayTimeOf1AudioFrame;
  uint32_t udwMP2PlayTimeOf1AudioFrame;
  uint32_t udwAudioBound;  // not used
  uint16_t uwInputAudioFormat;  // not used
  uint16_t uwSampleRateCode;  // AC-3 fscod
  uint16_t uwBitrateCode;  // AC-3 frmsizecod >> 1
  uint16_t uwSurroundMode;  // AC-3 dsurmod
  uint16_t uwBitStreamMode;  // AC-3 bsmod
  uint16_t uwAudioCodingMode;  // AC-3 acmod
  uint16_t uwLangCode;  // AC-3 langcod
  uint32_t udwTimingOfInsertPSI;  // 90 kHz ticks between PAT/PMT pairs
  uint32_t udwSystemBitRate;  // bit/s; 0xFFFFFFFF = free running
  uint32_t udwVideoPID;  // also the PCR PID
  uint32_t udwAC3AudioPID;
  uint32_t udwMP2AudioPID;
  uint32_t udwPMTPID;
};
