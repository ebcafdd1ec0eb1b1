#pragma once
// The controller's main settings record, stored byte for byte in its project files.

#include <cstddef>
#include <cstdint>

#include "QvMpgRecords.h"

#pragma pack(push, 2)

/// What the main window edits: input, outputs, start and stop, bit rate and audio format; 812 bytes.
struct SqvCtrlParam {
  uint16_t uwFrameType;      // frame-type combo index: NTSC 0 non-drop, 1 drop, 2 AVI/WAV; PAL 0 PAL, 1 AVI/WAV
  char szInputFile[260];     // AVI or WAV input
  uint16_t uwOutputFormat;   // 0 VOB, 1 video ES + audio ES, 2 video ES, 3 audio ES, 4 program, 5 transport stream
  char szVideoFile[260];
  char szAudioFile[260];
  uint16_t uwStartMode;      // 0 time code, 1 manual
  SqvTimeCode tcStart;
  uint16_t uwStopSelect;     // stop combo index
  SqvTimeCode tcStop;        // stop time code, or the duration when uwStopMode is 2
  uint16_t uwStopMode;       // 0 time code, 1 manual, 2 duration
  uint16_t uwPreference;
  uint16_t uwResolution;
  uint16_t uwRateMode;       // 0 CBR, 1 VBR
  uint32_t udwBitRate;       // units of 100 kbit/s
  uint16_t uwAudioFormat;    // 0 PCM, 1-4 Dolby Digital, 5-8 MPEG audio
  uint16_t uwReserved;
};

#pragma pack(pop)

static_assert(sizeof(SqvCtrlParam) == 812);
static_assert(offsetof(SqvCtrlParam, szInputFile) == 2);
static_assert(offsetof(SqvCtrlParam, uwOutputFormat) == 262);
static_assert(offsetof(SqvCtrlParam, szVideoFile) == 264);
static_assert(offsetof(SqvCtrlParam, szAudioFile) == 524);
static_assert(offsetof(SqvCtrlParam, uwStartMode) == 784);
static_assert(offsetof(SqvCtrlParam, tcStart) == 786);
static_assert(offsetof(SqvCtrlParam, uwStopSelect) == 790);
static_assert(offsetof(SqvCtrlParam, tcStop) == 792);
static_assert(offsetof(SqvCtrlParam, uwStopMode) == 796);
static_assert(offsetof(SqvCtrlParam, uwPreference) == 798);
static_assert(offsetof(SqvCtrlParam, uwResolution) == 800);
static_assert(offsetof(SqvCtrlParam, uwRateMode) == 802);
static_assert(offsetof(SqvCtrlParam, udwBitRate) == 804);
static_assert(offsetof(SqvCtrlParam, uwAudioFormat) == 808);
