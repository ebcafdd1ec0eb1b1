#pragma once
// Records, handles and constants of the encoder manager's exported interface.
//
// Records without pointers keep the fixed 2-byte-packed little-endian layout that separately built clients, the
// shared manager record, the plug-ins' profiles and the board rely on; their sizes and offsets are asserted below.
// The all-parameter record is stored byte for byte, so its entry-point list travels as a 32-bit token
// (see manager/EntryPointRegistry.h), never as an address.
// Records that carry data pointers, text pointers or the output callback only cross a call inside one process:
// they keep the field order with native pointers and natural alignment.

#include <cstddef>
#include <cstdint>

#include "QvOutput.h"

// Opaque handle: the address of one of the manager's board objects, validated by the manager before use.
struct QvBoardObject;
typedef QvBoardObject* HQV;

/// Output types (`fuwOutType`): what pOut[0] and pOut[1] point to.
enum : uint16_t {
  kQvOutTypeCallback = 1,  // a qvOutputCallback
  kQvOutTypeFile = 2,      // a file name, or a named pipe "\\...\pipe\..."
  kQvOutTypeTarget = 3,    // an SqvOutTarget: existing file written from a start position
};

/// Encode methods (`SqvEncCondition::fuwMethod`).
enum : uint16_t {
  kQvMethodRealtime = 1,
  kQvMethodOffline = 2,
  kQvMethodMux = 3,
};

/// Start methods of a real-time job (`SqvREncMethod::fudwMethod`); any other value creates an idle object.
enum : uint32_t {
  kQvREncManual = 0,
  kQvREncTimeCode = 2,
};

/// Packet types (`SqvPacket::fudwType`).
enum : uint32_t {
  kQvPacketVideoRGB = 1,
  kQvPacketVideoYUV = 2,
  kQvPacketAudio = 0x10000,
};

/// Bit of `SqvStatus::fuwMultiplexWarning`: the job ended with an error and its VOB file keeps what was written
/// until then, with its navigation packs. (The output files of a job refused before any of its streams reached
/// them are removed.)
constexpr uint16_t kQvMuxWarningOutputKept = 0x8000;

/// Bit 0 of `SqvSpecQV::fudwFuncID`: the board can encode AC-3.
constexpr uint32_t kQvFuncAC3 = 0x0001;

/// Largest entry-point count the device layer sends to the board.
constexpr int kQvMaxEntryPoints = 256;

#pragma pack(push, 2)

struct SqvTimeCode {
  uint8_t bHour;
  uint8_t bMinute;
  uint8_t bSecond;
  uint8_t bFrame;
};

struct SqvInfo {
  char szVersion[64];
  uint32_t udwMajorVersion;
  uint32_t udwMinorVersion;
};

// The minor number precedes the major one here, unlike SqvInfo.
struct SqvManagerInfo {
  char szVersion[64];
  uint32_t udwMinorVersion;
  uint32_t udwMajorVersion;
  uint32_t udwVersion;
  uint32_t udwCompileNo;
  char szCopyright[64];
};

struct SqvQVInfo {
  SqvTimeCode tcStart;
  uint32_t udwStartTcSample;
  SqvTimeCode tcStop;
  uint32_t udwStopTcSample;
  uint32_t udwC50MinorVersion;
  uint32_t udwC50MajorVersion;
  uint32_t udwCtrlMinorVersion;
  uint32_t udwCtrlMajorVersion;
  uint32_t udwAencMinorVersion;
  uint32_t udwAencMajorVersion;
  uint32_t udwPciMinorVersion;
  uint32_t udwPciMajorVersion;
  SqvTimeCode tcCurrent;
  uint32_t udwTcInputInfo;
  uint32_t udwBoardType;
  uint32_t udwKByteOfMaxReceiveBuffer;
  uint32_t udwAudioStatus;
  uint32_t udwAudioFramesLow;
  uint32_t udwAudioFramesHigh;
  uint32_t udwAudioDevConnect;
  uint32_t udwAudioDigitalIn;
  uint32_t udwAudioAnalogIn;
  uint32_t udwAudioFrequency;
  uint32_t udwAudioEmphasis;
  uint32_t udwVideoStatus1;
  uint32_t udwVideoStatus2;
  uint32_t udwVideoFramesLow;
  uint32_t udwVideoFramesHigh;
  uint32_t udwVideoDevConnect;
  uint32_t udwVideoD1;
  uint32_t udwVideoSVideo;
  uint32_t udwVideoComposite;
  uint32_t udwVideoComponentMode;
  uint32_t udwAIFBoardRevision;
  uint32_t udwVideoComponent;
  uint32_t udwType;
  int16_t wMaxIFrameIns;
};

struct SqvInfoQV {
  SqvQVInfo info;
};

struct SqvSpecQV {
  uint32_t udwQVID;
  uint32_t udwBoardID;
  uint32_t fudwFuncID;
  SqvQVInfo qvinfo;
};

// ---- All-parameter record -------------------------------------------------------------------------------------

struct SqvSystemParam {
  char szTmpDir[260];
  int16_t wNumOfTransBufInit;
  int16_t wNumOfTransBufMax;
  uint32_t isPCIBS;
  uint32_t isPCIRaw;
  uint16_t uwBurstLenForRead;
  uint16_t uwBurstLenForWrite;
  uint16_t fuwAudioOutputQuality;
  uint32_t isAudioOutputInvalid;
  uint32_t isTCOutFromQV;
  uint16_t fuwAudioInputType;
  uint16_t fuwAudioClock;
  uint16_t fuwVideoInputType;
};

struct SqvAdjustParam {
  int16_t wAudioInputADGain;
};

struct SqvVOBParam {
  uint32_t isUserParam;
  uint32_t udwAudioStartPTS;
  uint32_t udwVideoStartPTS;
  uint32_t udwVOBID;
  uint32_t udwCELLID;
  uint32_t isPCMEmphasis;
  uint32_t isPCMMute;
  uint32_t isDRangeCtrl;
  int16_t wDRangeCtrlX;
  int16_t wDRangeCtrlY;
  uint32_t isSplitFile;
};

struct SqvMUXParam {
  uint32_t isUserParam;
  uint32_t udwSystemBitRate;
  uint32_t udwAudioStartPTS;
  uint32_t udwVideoStartPTS;
  uint32_t udwVideoID;
  uint32_t udwAudioID;
  uint32_t isSystemRateControl;
  uint32_t isCopyright;
  int16_t wPackSize;
  uint8_t ubReserved[32];
};

// 64 words for the board's video input circuits; the name says bytes, the words are 16 bits wide.
struct SqvQVVideoInputParam {
  uint16_t ubParam[64];
};

// Field names keep their historical spellings (Empasis, Cannel, Deemphais, Attenuatin): clients use them.
struct SqvQVAudioAC3Param {
  uint16_t fuwSampleRate;
  uint16_t fuwBitRate;
  uint32_t isAutoDetectEmpasis;
  uint16_t fuwBitStreamMode;
  uint16_t fuwAudioCodingMode;
  uint16_t fuwCenterMixLevel;
  uint16_t fuwSurroundMixLevel;
  uint16_t fuwSurroundMode;
  uint32_t isLFECannelPresent;
  uint32_t isCopyrightProtected;
  uint32_t isOriginal;
  uint32_t isDigitalDeemphais;
  uint32_t isCoupling;
  uint32_t is1stTCBuried;
  uint32_t is2ndTCBuried;
  uint32_t isCHBWLowpassFilter;
  uint32_t isLFELowpassFilter;
  uint32_t isDCHighpassFilter;
  uint32_t isSurroundPhaseShift;
  uint32_t is3dBAttenuatin;
  uint32_t isProductionInfoExist;
  int16_t wMixLevel;
  uint16_t fuwRoomType;
  int16_t wDialogNormalization;
  uint32_t isLangCodeExist;
  int16_t wLangCode;
  uint16_t fuwDRangeCompMode;
  uint32_t isDRangeCompRF;
  uint32_t isProductionInfoExist2;
  int16_t wMixLevel2;
  uint16_t fuwRoomType2;
  int16_t wDialogNormalization2;
  uint32_t isLangCodeExist2;
  int16_t wLangCode2;
  uint16_t fuwDRangeCompMode2;
  uint32_t isDRangeCompRF2;
  uint16_t fuwLchanNum;
  uint16_t fuwRchanNum;
  uint16_t fuwCchanNum;
};

struct SqvQVAudioMPEG1AParam {
  uint16_t fuwSampleRate;
  uint16_t fuwBitRate;
  uint32_t isAutoDetectEmpasis;
  uint16_t fuwCodingMode;
  uint16_t fuwJointStereoMode;
  uint32_t isLowpassFilter;
  uint16_t fuwInputGain;
  uint32_t isNoCRC;
  uint32_t isPrivateUse;
  uint32_t isCopyright;
  uint32_t isOriginal;
  uint16_t fuwEmphais;
  uint16_t fuwDRangeContMode;
  uint16_t fuwVBRMode;
  uint16_t fuwLchanNum;
  uint16_t fuwRchanNum;
  uint16_t fuwCchanNum;
};

struct SqvQVAudioPCMParam {
  uint16_t fuwSampleRate;
  uint16_t fuwQuantization;
  uint16_t fuwChannelConfig;
};

// The comments give the word group of the board's parameter list that each run of fields fills.
struct SqvQVVideoParam {
  uint16_t fuwHorFilterMode;  // 0
  uint16_t fuwHorResolution;
  uint32_t isClipping;
  uint32_t isHHR;
  uint32_t isDigitalVideoInput;
  uint16_t uwVPPFrameDelay;  // 1
  uint16_t fuwNTSCStartLine;
  uint16_t fuwVirResolution;
  uint16_t fuwVideoFlag;  // 2
  uint16_t fuwEncMode;
  uint32_t isAutoEntryPoint;  // 3
  uint32_t isFadeOutDetect;
  uint32_t isAdaptiveFilter;
  uint32_t is32PulldownDetect;
  uint32_t udwBitRate;  // 4,5
  uint16_t fuwType;     // 6
  uint16_t fuwFrame;
  uint32_t isPullDown;  // 7
  uint32_t isVBVLastValue;
  uint32_t isGOPEditable;
  uint32_t isWordAlign;
  uint32_t isRateControl;
  uint32_t isPictureIntOn;
  uint32_t isBottomFieldFirst;
  uint16_t fuwAspectRatio;     // 8
  uint32_t isIgnoreVBVBufErr;  // 9
  uint32_t isSplicingMode;
  uint32_t isClosedGOP;
  uint32_t isAdaptiveQuantization;
  uint16_t fuwScanType;
  uint32_t isQCodeNonLinear;
  uint32_t isNonDefaultIntraQMat;
  uint32_t isNonDefaultNIntraQMat;
  uint32_t isPESMode;
  uint32_t isNonDropFrameMode;
  uint32_t isVBVDelayFFFFMode;
  uint32_t isNoSequenceEndMode;
  uint32_t isPrivateDataMode;
  uint32_t isUserDebugMode;
  uint32_t isMPEG1Mode;
  uint32_t isNoFieldMC;
  int16_t wEffectiveAreaH;  // 10
  int16_t wEffectiveAreaV;  // 11
  int16_t wNumOfMBH;        // 12
  int16_t wNumOfMBV;
  int16_t wNumOfN;  // 13
  int16_t wNumOfM;
  uint32_t isStartWithI;
  int16_t wSequenceHeaderInterval;  // 14
  int16_t wAQParam;                 // 15
  int16_t wIntraDCPrec;             // 16
  uint32_t udwVBVSize;              // 17,18
  uint32_t udwVBVInit;              // 19,20
  uint32_t udwVBVLast;              // 21,22
  int16_t wQInit;                   // 23
  int16_t wBitAllocParamPI;         // 24
  int16_t wBitAllocParamBI;
  uint8_t ubQMatrix4Intra[64];    // 25-56
  uint8_t ubMatrix4NonIntra[64];  // 57-88
  uint16_t fuwSWMode;             // 89
  uint16_t fuwTestMode;           // 90
  int16_t wMinQ;                  // 91
  uint16_t uwEditableGOPInterval;  // 92
  int16_t wReserved1[12];          // 93-104
  uint32_t udwInputVideoFieldSize;  // 105,106
  uint32_t udwSystemBitRate;        // 107,108
  uint32_t udwVideoPID;             // 109,110
  uint32_t udwAudio1PID;            // 111,112
  uint32_t udwAudio2PID;            // 113,114
  uint32_t udwCCPID;                // 115,116
  uint32_t udwPMTPID;               // 117,118
  uint32_t udwD1PID;                // 119,120
  uint32_t udwD2PID;                // 121,122
  uint32_t udwD3PID;                // 123,124
  uint32_t udwPESLength;            // 125,126
  uint32_t udwPATCycle;             // 127,128
  uint32_t isCopyright;             // 129
  uint32_t isOriginalOrCopy;
  uint32_t udwPCRInit;      // 130,131
  uint32_t udwAudioDTSInit;  // 132,133
  int16_t wReserved2[2];     // 134,135
};

struct SqvEncParam {
  uint32_t isDeleteSequenceEnd;
  SqvVOBParam vobParam;
  SqvMUXParam muxParam;
  uint32_t isOutTcGenerate;
  uint16_t fuwOutTcMode;
  SqvTimeCode tcOutTcInit;
  uint32_t isAudioOutput;
  SqvQVVideoInputParam vinputParam;
  SqvQVAudioAC3Param ac3Param;
  SqvQVAudioMPEG1AParam mp2Param;
  SqvQVAudioPCMParam pcmParam;
  SqvQVVideoParam videoParam;
  int16_t wNumData;
  /// Token of an entry-point list registered in this process (qvRegisterEntryPoints), 0 for none. The list stays
  /// its owner's; a token read from a file of another process resolves to none.
  uint32_t ptcIns;
};

struct SqvAllParam {
  SqvSystemParam system;
  SqvAdjustParam adjust;
  SqvEncParam defEnc;
};

struct SqvInitQV {
  uint32_t udwQVID;
  char szDownloadMode[32];
  SqvAllParam param;
};

// ---- Job records without pointers --------------------------------------------------------------------------------

struct SqvREncMethod {
  uint32_t fudwMethod;
  uint16_t fuwTcMode;
  SqvTimeCode tcStart;
  int16_t wStartSample;
  SqvTimeCode tcEnd;
};

struct SqvVideoInfo {
  uint32_t udwFramePer10000Second;
  uint16_t fuwPixelType;
  int16_t wNumPixelOfLine;
  int16_t wNumLine;
  int16_t wByteOfLineAlign;
  uint32_t isQuarterRes;
  uint16_t fuwLineOrderType;
  uint16_t fuwFieldType;
  uint16_t fuwOption;
};

struct SqvAudioInfo {
  uint32_t udwSamplePerSec;
  int16_t wNumChannel;
  int16_t wBitPerSample;
};

struct SqvOutTarget {
  char szFileName[260];
  uint32_t udwStartPosLow;
  uint32_t udwStartPosHigh;
};

struct SqvStatus {
  uint32_t udwNumVideoFrame;
  uint32_t udwNumAudioSample;
  uint32_t udwByteOfDataHigh[2];
  uint32_t udwByteOfData[2];
  int32_t dwErrorCode;
  uint32_t fudwErrorModule;
  int32_t dwErrorCodeDetail;
  SqvTimeCode tcEncoded;
  uint32_t udwALeftPeak;
  uint32_t udwARightPeak;
  uint32_t isALeftOverflow;
  uint32_t isARightOverflow;
  uint32_t udwALeftPeakHold;
  uint32_t udwARightPeakHold;
  uint32_t isAEmphasis;
  uint32_t udwAStatusBits;
  uint16_t fuwAudioWarning;
  uint16_t fuwVideoWarning;
  uint16_t fuwGlobalWarning;
  uint16_t fuwMultiplexWarning;
};

struct SqvReport {
  uint32_t udwVideoStatus1;
  uint32_t udwVideoStatus2;
  uint32_t udwVideoFramesLow;
  uint32_t udwVideoFramesHigh;
  uint32_t udwAudioStatus;
  uint32_t udwAudioFramesLow;
  uint32_t udwAudioFramesHigh;
  uint32_t udwBuffers;
  uint32_t udwOccupied;
  uint32_t udwBufferSize;
  uint32_t udwReportVersion;
  uint32_t udwReserved;
  uint32_t udwOccupiedBlocks;
};

struct SqvDynamicParam {
  uint16_t wAudioVolume;
  uint16_t wPacketType;
  uint32_t udwVideoBitRate;
  uint32_t udwAudioBitRate;
  uint32_t udwSystemBitRate;
  uint32_t filler1;
  uint32_t filler2;
  uint32_t VideoPID;
  uint32_t AudioPID;
  uint32_t Audio2PID;
  uint32_t PMTPID;
  uint32_t filler3;
};

#pragma pack(pop)

// ---- Records with pointers: in-process only, native pointers, natural alignment ------------------------------

struct SqvInit {
  const char* szRegistoryPath;  // traced only; may be NULL
};

/// Output targets by fuwOutType: a qvOutputCallback (1), a file or pipe name (2) or an SqvOutTarget (3). What they
/// point to must stay valid until qvEndEnc, except type-3 records of a real-time job, which are copied.
struct SqvEncConditionRT {
  char szDownloadMode[32];
  uint16_t fuwOutFormat;
  uint16_t fuwOutType;
  void* pOut[2];
  SqvEncParam encParam;
  SqvREncMethod rencMethod;
  uint16_t fuwOption;
};

struct SqvEncConditionOFF {
  char szDownloadMode[32];
  uint16_t fuwOutFormat;
  uint16_t fuwOutType;
  void* pOut[2];
  SqvVideoInfo videoInfo;
  SqvAudioInfo audioInfo;
  SqvEncParam encParam;
  uint16_t fuwOption;
};

struct SqvEncConditionMUX {
  const char* szInputVideoFile;
  const char* szInputAudioFile;
  const char* szOutputFile;
  SqvVOBParam vobParam;
  SqvMUXParam muxParam;
  uint16_t fuwOption;  // the output format bits of the multiplex job
};

/// Input of qvCreateEncObject: the method, then the variant that it selects.
struct SqvEncCondition {
  uint16_t fuwMethod;
  union {
    SqvEncConditionRT rt;
    SqvEncConditionOFF off;
    SqvEncConditionMUX mux;
  };
};

struct SqvPacket {
  uint32_t fudwType;
  uint32_t udwByteOfData;
  const void* pData;  // NULL ends the stream of this type
};

// ---- Layout of the fixed records --------------------------------------------------------------------------------

#define QV_RECORD_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)

static_assert(sizeof(SqvTimeCode) == 4);
QV_RECORD_AT(SqvTimeCode, bHour, 0);
QV_RECORD_AT(SqvTimeCode, bMinute, 1);
QV_RECORD_AT(SqvTimeCode, bSecond, 2);
QV_RECORD_AT(SqvTimeCode, bFrame, 3);

static_assert(sizeof(SqvInfo) == 72);
QV_RECORD_AT(SqvInfo, udwMajorVersion, 64);
QV_RECORD_AT(SqvInfo, udwMinorVersion, 68);

static_assert(sizeof(SqvManagerInfo) == 144);
QV_RECORD_AT(SqvManagerInfo, udwMinorVersion, 64);
QV_RECORD_AT(SqvManagerInfo, udwMajorVersion, 68);
QV_RECORD_AT(SqvManagerInfo, udwVersion, 72);
QV_RECORD_AT(SqvManagerInfo, udwCompileNo, 76);
QV_RECORD_AT(SqvManagerInfo, szCopyright, 80);

static_assert(sizeof(SqvQVInfo) == 146);
QV_RECORD_AT(SqvQVInfo, tcStart, 0);
QV_RECORD_AT(SqvQVInfo, udwStartTcSample, 4);
QV_RECORD_AT(SqvQVInfo, tcStop, 8);
QV_RECORD_AT(SqvQVInfo, udwStopTcSample, 12);
QV_RECORD_AT(SqvQVInfo, udwC50MinorVersion, 16);
QV_RECORD_AT(SqvQVInfo, udwC50MajorVersion, 20);
QV_RECORD_AT(SqvQVInfo, udwCtrlMinorVersion, 24);
QV_RECORD_AT(SqvQVInfo, udwCtrlMajorVersion, 28);
QV_RECORD_AT(SqvQVInfo, udwAencMinorVersion, 32);
QV_RECORD_AT(SqvQVInfo, udwAencMajorVersion, 36);
QV_RECORD_AT(SqvQVInfo, udwPciMinorVersion, 40);
QV_RECORD_AT(SqvQVInfo, udwPciMajorVersion, 44);
QV_RECORD_AT(SqvQVInfo, tcCurrent, 48);
QV_RECORD_AT(SqvQVInfo, udwTcInputInfo, 52);
QV_RECORD_AT(SqvQVInfo, udwBoardType, 56);
QV_RECORD_AT(SqvQVInfo, udwKByteOfMaxReceiveBuffer, 60);
QV_RECORD_AT(SqvQVInfo, udwAudioStatus, 64);
QV_RECORD_AT(SqvQVInfo, udwAudioFramesLow, 68);
QV_RECORD_AT(SqvQVInfo, udwAudioFramesHigh, 72);
QV_RECORD_AT(SqvQVInfo, udwAudioDevConnect, 76);
QV_RECORD_AT(SqvQVInfo, udwAudioDigitalIn, 80);
QV_RECORD_AT(SqvQVInfo, udwAudioAnalogIn, 84);
QV_RECORD_AT(SqvQVInfo, udwAudioFrequency, 88);
QV_RECORD_AT(SqvQVInfo, udwAudioEmphasis, 92);
QV_RECORD_AT(SqvQVInfo, udwVideoStatus1, 96);
QV_RECORD_AT(SqvQVInfo, udwVideoStatus2, 100);
QV_RECORD_AT(SqvQVInfo, udwVideoFramesLow, 104);
QV_RECORD_AT(SqvQVInfo, udwVideoFramesHigh, 108);
QV_RECORD_AT(SqvQVInfo, udwVideoDevConnect, 112);
QV_RECORD_AT(SqvQVInfo, udwVideoD1, 116);
QV_RECORD_AT(SqvQVInfo, udwVideoSVideo, 120);
QV_RECORD_AT(SqvQVInfo, udwVideoComposite, 124);
QV_RECORD_AT(SqvQVInfo, udwVideoComponentMode, 128);
QV_RECORD_AT(SqvQVInfo, udwAIFBoardRevision, 132);
QV_RECORD_AT(SqvQVInfo, udwVideoComponent, 136);
QV_RECORD_AT(SqvQVInfo, udwType, 140);
QV_RECORD_AT(SqvQVInfo, wMaxIFrameIns, 144);

static_assert(sizeof(SqvInfoQV) == 146);
QV_RECORD_AT(SqvInfoQV, info, 0);

static_assert(sizeof(SqvSpecQV) == 158);
QV_RECORD_AT(SqvSpecQV, udwQVID, 0);
QV_RECORD_AT(SqvSpecQV, udwBoardID, 4);
QV_RECORD_AT(SqvSpecQV, fudwFuncID, 8);
QV_RECORD_AT(SqvSpecQV, qvinfo, 12);

static_assert(sizeof(SqvInitQV) == 1166);
QV_RECORD_AT(SqvInitQV, udwQVID, 0);
QV_RECORD_AT(SqvInitQV, szDownloadMode, 4);
QV_RECORD_AT(SqvInitQV, param, 36);

static_assert(sizeof(SqvREncMethod) == 16);
QV_RECORD_AT(SqvREncMethod, fudwMethod, 0);
QV_RECORD_AT(SqvREncMethod, fuwTcMode, 4);
QV_RECORD_AT(SqvREncMethod, tcStart, 6);
QV_RECORD_AT(SqvREncMethod, wStartSample, 10);
QV_RECORD_AT(SqvREncMethod, tcEnd, 12);

static_assert(sizeof(SqvVideoInfo) == 22);
QV_RECORD_AT(SqvVideoInfo, udwFramePer10000Second, 0);
QV_RECORD_AT(SqvVideoInfo, fuwPixelType, 4);
QV_RECORD_AT(SqvVideoInfo, wNumPixelOfLine, 6);
QV_RECORD_AT(SqvVideoInfo, wNumLine, 8);
QV_RECORD_AT(SqvVideoInfo, wByteOfLineAlign, 10);
QV_RECORD_AT(SqvVideoInfo, isQuarterRes, 12);
QV_RECORD_AT(SqvVideoInfo, fuwLineOrderType, 16);
QV_RECORD_AT(SqvVideoInfo, fuwFieldType, 18);
QV_RECORD_AT(SqvVideoInfo, fuwOption, 20);

static_assert(sizeof(SqvAudioInfo) == 8);
QV_RECORD_AT(SqvAudioInfo, udwSamplePerSec, 0);
QV_RECORD_AT(SqvAudioInfo, wNumChannel, 4);
QV_RECORD_AT(SqvAudioInfo, wBitPerSample, 6);

static_assert(sizeof(SqvOutTarget) == 268);
QV_RECORD_AT(SqvOutTarget, udwStartPosLow, 260);
QV_RECORD_AT(SqvOutTarget, udwStartPosHigh, 264);

static_assert(sizeof(SqvStatus) == 80);
QV_RECORD_AT(SqvStatus, udwNumVideoFrame, 0);
QV_RECORD_AT(SqvStatus, udwNumAudioSample, 4);
QV_RECORD_AT(SqvStatus, udwByteOfDataHigh, 8);
QV_RECORD_AT(SqvStatus, udwByteOfData, 16);
QV_RECORD_AT(SqvStatus, dwErrorCode, 24);
QV_RECORD_AT(SqvStatus, fudwErrorModule, 28);
QV_RECORD_AT(SqvStatus, dwErrorCodeDetail, 32);
QV_RECORD_AT(SqvStatus, tcEncoded, 36);
QV_RECORD_AT(SqvStatus, udwALeftPeak, 40);
QV_RECORD_AT(SqvStatus, udwARightPeak, 44);
QV_RECORD_AT(SqvStatus, isALeftOverflow, 48);
QV_RECORD_AT(SqvStatus, isARightOverflow, 52);
QV_RECORD_AT(SqvStatus, udwALeftPeakHold, 56);
QV_RECORD_AT(SqvStatus, udwARightPeakHold, 60);
QV_RECORD_AT(SqvStatus, isAEmphasis, 64);
QV_RECORD_AT(SqvStatus, udwAStatusBits, 68);
QV_RECORD_AT(SqvStatus, fuwAudioWarning, 72);
QV_RECORD_AT(SqvStatus, fuwVideoWarning, 74);
QV_RECORD_AT(SqvStatus, fuwGlobalWarning, 76);
QV_RECORD_AT(SqvStatus, fuwMultiplexWarning, 78);

static_assert(sizeof(SqvReport) == 52);
QV_RECORD_AT(SqvReport, udwVideoStatus1, 0);
QV_RECORD_AT(SqvReport, udwVideoStatus2, 4);
QV_RECORD_AT(SqvReport, udwVideoFramesLow, 8);
QV_RECORD_AT(SqvReport, udwVideoFramesHigh, 12);
QV_RECORD_AT(SqvReport, udwAudioStatus, 16);
QV_RECORD_AT(SqvReport, udwAudioFramesLow, 20);
QV_RECORD_AT(SqvReport, udwAudioFramesHigh, 24);
QV_RECORD_AT(SqvReport, udwBuffers, 28);
QV_RECORD_AT(SqvReport, udwOccupied, 32);
QV_RECORD_AT(SqvReport, udwBufferSize, 36);
QV_RECORD_AT(SqvReport, udwReportVersion, 40);
QV_RECORD_AT(SqvReport, udwReserved, 44);
QV_RECORD_AT(SqvReport, udwOccupiedBlocks, 48);

static_assert(sizeof(SqvDynamicParam) == 44);
QV_RECORD_AT(SqvDynamicParam, wAudioVolume, 0);
QV_RECORD_AT(SqvDynamicParam, wPacketType, 2);
QV_RECORD_AT(SqvDynamicParam, udwVideoBitRate, 4);
QV_RECORD_AT(SqvDynamicParam, udwAudioBitRate, 8);
QV_RECORD_AT(SqvDynamicParam, udwSystemBitRate, 12);
QV_RECORD_AT(SqvDynamicParam, filler1, 16);
QV_RECORD_AT(SqvDynamicParam, filler2, 20);
QV_RECORD_AT(SqvDynamicParam, VideoPID, 24);
QV_RECORD_AT(SqvDynamicParam, AudioPID, 28);
QV_RECORD_AT(SqvDynamicParam, Audio2PID, 32);
QV_RECORD_AT(SqvDynamicParam, PMTPID, 36);
QV_RECORD_AT(SqvDynamicParam, filler3, 40);

// All-parameter record: offsets inside each block; the comment gives the block's place in SqvAllParam.
static_assert(sizeof(SqvAllParam) == 1130);
QV_RECORD_AT(SqvAllParam, system, 0);
QV_RECORD_AT(SqvAllParam, adjust, 292);
QV_RECORD_AT(SqvAllParam, defEnc, 294);

static_assert(sizeof(SqvSystemParam) == 292);
QV_RECORD_AT(SqvSystemParam, szTmpDir, 0);
QV_RECORD_AT(SqvSystemParam, wNumOfTransBufInit, 260);
QV_RECORD_AT(SqvSystemParam, wNumOfTransBufMax, 262);
QV_RECORD_AT(SqvSystemParam, isPCIBS, 264);
QV_RECORD_AT(SqvSystemParam, isPCIRaw, 268);
QV_RECORD_AT(SqvSystemParam, uwBurstLenForRead, 272);
QV_RECORD_AT(SqvSystemParam, uwBurstLenForWrite, 274);
QV_RECORD_AT(SqvSystemParam, fuwAudioOutputQuality, 276);
QV_RECORD_AT(SqvSystemParam, isAudioOutputInvalid, 278);
QV_RECORD_AT(SqvSystemParam, isTCOutFromQV, 282);
QV_RECORD_AT(SqvSystemParam, fuwAudioInputType, 286);
QV_RECORD_AT(SqvSystemParam, fuwAudioClock, 288);
QV_RECORD_AT(SqvSystemParam, fuwVideoInputType, 290);

static_assert(sizeof(SqvAdjustParam) == 2);

static_assert(sizeof(SqvEncParam) == 836);  // at 294
QV_RECORD_AT(SqvEncParam, isDeleteSequenceEnd, 0);
QV_RECORD_AT(SqvEncParam, vobParam, 4);
QV_RECORD_AT(SqvEncParam, muxParam, 44);
QV_RECORD_AT(SqvEncParam, isOutTcGenerate, 110);
QV_RECORD_AT(SqvEncParam, fuwOutTcMode, 114);
QV_RECORD_AT(SqvEncParam, tcOutTcInit, 116);
QV_RECORD_AT(SqvEncParam, isAudioOutput, 120);
QV_RECORD_AT(SqvEncParam, vinputParam, 124);
QV_RECORD_AT(SqvEncParam, ac3Param, 252);
QV_RECORD_AT(SqvEncParam, mp2Param, 368);
QV_RECORD_AT(SqvEncParam, pcmParam, 414);
QV_RECORD_AT(SqvEncParam, videoParam, 420);
QV_RECORD_AT(SqvEncParam, wNumData, 830);
QV_RECORD_AT(SqvEncParam, ptcIns, 832);
QV_RECORD_AT(SqvAllParam, defEnc.videoParam, 714);
QV_RECORD_AT(SqvAllParam, defEnc.wNumData, 1124);
QV_RECORD_AT(SqvAllParam, defEnc.ptcIns, 1126);

static_assert(sizeof(SqvVOBParam) == 40);  // at 298
QV_RECORD_AT(SqvVOBParam, isUserParam, 0);
QV_RECORD_AT(SqvVOBParam, udwAudioStartPTS, 4);
QV_RECORD_AT(SqvVOBParam, udwVideoStartPTS, 8);
QV_RECORD_AT(SqvVOBParam, udwVOBID, 12);
QV_RECORD_AT(SqvVOBParam, udwCELLID, 16);
QV_RECORD_AT(SqvVOBParam, isPCMEmphasis, 20);
QV_RECORD_AT(SqvVOBParam, isPCMMute, 24);
QV_RECORD_AT(SqvVOBParam, isDRangeCtrl, 28);
QV_RECORD_AT(SqvVOBParam, wDRangeCtrlX, 32);
QV_RECORD_AT(SqvVOBParam, wDRangeCtrlY, 34);
QV_RECORD_AT(SqvVOBParam, isSplitFile, 36);

static_assert(sizeof(SqvMUXParam) == 66);  // at 338
QV_RECORD_AT(SqvMUXParam, isUserParam, 0);
QV_RECORD_AT(SqvMUXParam, udwSystemBitRate, 4);
QV_RECORD_AT(SqvMUXParam, udwAudioStartPTS, 8);
QV_RECORD_AT(SqvMUXParam, udwVideoStartPTS, 12);
QV_RECORD_AT(SqvMUXParam, udwVideoID, 16);
QV_RECORD_AT(SqvMUXParam, udwAudioID, 20);
QV_RECORD_AT(SqvMUXParam, isSystemRateControl, 24);
QV_RECORD_AT(SqvMUXParam, isCopyright, 28);
QV_RECORD_AT(SqvMUXParam, wPackSize, 32);
QV_RECORD_AT(SqvMUXParam, ubReserved, 34);

static_assert(sizeof(SqvQVVideoInputParam) == 128);  // at 418

static_assert(sizeof(SqvQVAudioAC3Param) == 116);  // at 546
QV_RECORD_AT(SqvQVAudioAC3Param, fuwSampleRate, 0);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwBitRate, 2);
QV_RECORD_AT(SqvQVAudioAC3Param, isAutoDetectEmpasis, 4);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwBitStreamMode, 8);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwAudioCodingMode, 10);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwCenterMixLevel, 12);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwSurroundMixLevel, 14);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwSurroundMode, 16);
QV_RECORD_AT(SqvQVAudioAC3Param, isLFECannelPresent, 18);
QV_RECORD_AT(SqvQVAudioAC3Param, isCopyrightProtected, 22);
QV_RECORD_AT(SqvQVAudioAC3Param, isOriginal, 26);
QV_RECORD_AT(SqvQVAudioAC3Param, isDigitalDeemphais, 30);
QV_RECORD_AT(SqvQVAudioAC3Param, isCoupling, 34);
QV_RECORD_AT(SqvQVAudioAC3Param, is1stTCBuried, 38);
QV_RECORD_AT(SqvQVAudioAC3Param, is2ndTCBuried, 42);
QV_RECORD_AT(SqvQVAudioAC3Param, isCHBWLowpassFilter, 46);
QV_RECORD_AT(SqvQVAudioAC3Param, isLFELowpassFilter, 50);
QV_RECORD_AT(SqvQVAudioAC3Param, isDCHighpassFilter, 54);
QV_RECORD_AT(SqvQVAudioAC3Param, isSurroundPhaseShift, 58);
QV_RECORD_AT(SqvQVAudioAC3Param, is3dBAttenuatin, 62);
QV_RECORD_AT(SqvQVAudioAC3Param, isProductionInfoExist, 66);
QV_RECORD_AT(SqvQVAudioAC3Param, wMixLevel, 70);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwRoomType, 72);
QV_RECORD_AT(SqvQVAudioAC3Param, wDialogNormalization, 74);
QV_RECORD_AT(SqvQVAudioAC3Param, isLangCodeExist, 76);
QV_RECORD_AT(SqvQVAudioAC3Param, wLangCode, 80);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwDRangeCompMode, 82);
QV_RECORD_AT(SqvQVAudioAC3Param, isDRangeCompRF, 84);
QV_RECORD_AT(SqvQVAudioAC3Param, isProductionInfoExist2, 88);
QV_RECORD_AT(SqvQVAudioAC3Param, wMixLevel2, 92);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwRoomType2, 94);
QV_RECORD_AT(SqvQVAudioAC3Param, wDialogNormalization2, 96);
QV_RECORD_AT(SqvQVAudioAC3Param, isLangCodeExist2, 98);
QV_RECORD_AT(SqvQVAudioAC3Param, wLangCode2, 102);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwDRangeCompMode2, 104);
QV_RECORD_AT(SqvQVAudioAC3Param, isDRangeCompRF2, 106);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwLchanNum, 110);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwRchanNum, 112);
QV_RECORD_AT(SqvQVAudioAC3Param, fuwCchanNum, 114);

static_assert(sizeof(SqvQVAudioMPEG1AParam) == 46);  // at 662
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwSampleRate, 0);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwBitRate, 2);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, isAutoDetectEmpasis, 4);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwCodingMode, 8);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwJointStereoMode, 10);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, isLowpassFilter, 12);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwInputGain, 16);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, isNoCRC, 18);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, isPrivateUse, 22);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, isCopyright, 26);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, isOriginal, 30);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwEmphais, 34);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwDRangeContMode, 36);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwVBRMode, 38);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwLchanNum, 40);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwRchanNum, 42);
QV_RECORD_AT(SqvQVAudioMPEG1AParam, fuwCchanNum, 44);

static_assert(sizeof(SqvQVAudioPCMParam) == 6);  // at 708
QV_RECORD_AT(SqvQVAudioPCMParam, fuwSampleRate, 0);
QV_RECORD_AT(SqvQVAudioPCMParam, fuwQuantization, 2);
QV_RECORD_AT(SqvQVAudioPCMParam, fuwChannelConfig, 4);

static_assert(sizeof(SqvQVVideoParam) == 410);  // at 714
QV_RECORD_AT(SqvQVVideoParam, fuwHorFilterMode, 0);
QV_RECORD_AT(SqvQVVideoParam, fuwHorResolution, 2);
QV_RECORD_AT(SqvQVVideoParam, isClipping, 4);
QV_RECORD_AT(SqvQVVideoParam, isHHR, 8);
QV_RECORD_AT(SqvQVVideoParam, isDigitalVideoInput, 12);
QV_RECORD_AT(SqvQVVideoParam, uwVPPFrameDelay, 16);
QV_RECORD_AT(SqvQVVideoParam, fuwNTSCStartLine, 18);
QV_RECORD_AT(SqvQVVideoParam, fuwVirResolution, 20);
QV_RECORD_AT(SqvQVVideoParam, fuwVideoFlag, 22);
QV_RECORD_AT(SqvQVVideoParam, fuwEncMode, 24);
QV_RECORD_AT(SqvQVVideoParam, isAutoEntryPoint, 26);
QV_RECORD_AT(SqvQVVideoParam, isFadeOutDetect, 30);
QV_RECORD_AT(SqvQVVideoParam, isAdaptiveFilter, 34);
QV_RECORD_AT(SqvQVVideoParam, is32PulldownDetect, 38);
QV_RECORD_AT(SqvQVVideoParam, udwBitRate, 42);
QV_RECORD_AT(SqvQVVideoParam, fuwType, 46);
QV_RECORD_AT(SqvQVVideoParam, fuwFrame, 48);
QV_RECORD_AT(SqvQVVideoParam, isPullDown, 50);
QV_RECORD_AT(SqvQVVideoParam, isVBVLastValue, 54);
QV_RECORD_AT(SqvQVVideoParam, isGOPEditable, 58);
QV_RECORD_AT(SqvQVVideoParam, isWordAlign, 62);
QV_RECORD_AT(SqvQVVideoParam, isRateControl, 66);
QV_RECORD_AT(SqvQVVideoParam, isPictureIntOn, 70);
QV_RECORD_AT(SqvQVVideoParam, isBottomFieldFirst, 74);
QV_RECORD_AT(SqvQVVideoParam, fuwAspectRatio, 78);
QV_RECORD_AT(SqvQVVideoParam, isIgnoreVBVBufErr, 80);
QV_RECORD_AT(SqvQVVideoParam, isSplicingMode, 84);
QV_RECORD_AT(SqvQVVideoParam, isClosedGOP, 88);
QV_RECORD_AT(SqvQVVideoParam, isAdaptiveQuantization, 92);
QV_RECORD_AT(SqvQVVideoParam, fuwScanType, 96);
QV_RECORD_AT(SqvQVVideoParam, isQCodeNonLinear, 98);
QV_RECORD_AT(SqvQVVideoParam, isNonDefaultIntraQMat, 102);
QV_RECORD_AT(SqvQVVideoParam, isNonDefaultNIntraQMat, 106);
QV_RECORD_AT(SqvQVVideoParam, isPESMode, 110);
QV_RECORD_AT(SqvQVVideoParam, isNonDropFrameMode, 114);
QV_RECORD_AT(SqvQVVideoParam, isVBVDelayFFFFMode, 118);
QV_RECORD_AT(SqvQVVideoParam, isNoSequenceEndMode, 122);
QV_RECORD_AT(SqvQVVideoParam, isPrivateDataMode, 126);
QV_RECORD_AT(SqvQVVideoParam, isUserDebugMode, 130);
QV_RECORD_AT(SqvQVVideoParam, isMPEG1Mode, 134);
QV_RECORD_AT(SqvQVVideoParam, isNoFieldMC, 138);
QV_RECORD_AT(SqvQVVideoParam, wEffectiveAreaH, 142);
QV_RECORD_AT(SqvQVVideoParam, wEffectiveAreaV, 144);
QV_RECORD_AT(SqvQVVideoParam, wNumOfMBH, 146);
QV_RECORD_AT(SqvQVVideoParam, wNumOfMBV, 148);
QV_RECORD_AT(SqvQVVideoParam, wNumOfN, 150);
QV_RECORD_AT(SqvQVVideoParam, wNumOfM, 152);
QV_RECORD_AT(SqvQVVideoParam, isStartWithI, 154);
QV_RECORD_AT(SqvQVVideoParam, wSequenceHeaderInterval, 158);
QV_RECORD_AT(SqvQVVideoParam, wAQParam, 160);
QV_RECORD_AT(SqvQVVideoParam, wIntraDCPrec, 162);
QV_RECORD_AT(SqvQVVideoParam, udwVBVSize, 164);
QV_RECORD_AT(SqvQVVideoParam, udwVBVInit, 168);
QV_RECORD_AT(SqvQVVideoParam, udwVBVLast, 172);
QV_RECORD_AT(SqvQVVideoParam, wQInit, 176);
QV_RECORD_AT(SqvQVVideoParam, wBitAllocParamPI, 178);
QV_RECORD_AT(SqvQVVideoParam, wBitAllocParamBI, 180);
QV_RECORD_AT(SqvQVVideoParam, ubQMatrix4Intra, 182);
QV_RECORD_AT(SqvQVVideoParam, ubMatrix4NonIntra, 246);
QV_RECORD_AT(SqvQVVideoParam, fuwSWMode, 310);
QV_RECORD_AT(SqvQVVideoParam, fuwTestMode, 312);
QV_RECORD_AT(SqvQVVideoParam, wMinQ, 314);
QV_RECORD_AT(SqvQVVideoParam, uwEditableGOPInterval, 316);
QV_RECORD_AT(SqvQVVideoParam, wReserved1, 318);
QV_RECORD_AT(SqvQVVideoParam, udwInputVideoFieldSize, 342);
QV_RECORD_AT(SqvQVVideoParam, udwSystemBitRate, 346);
QV_RECORD_AT(SqvQVVideoParam, udwVideoPID, 350);
QV_RECORD_AT(SqvQVVideoParam, udwAudio1PID, 354);
QV_RECORD_AT(SqvQVVideoParam, udwAudio2PID, 358);
QV_RECORD_AT(SqvQVVideoParam, udwCCPID, 362);
QV_RECORD_AT(SqvQVVideoParam, udwPMTPID, 366);
QV_RECORD_AT(SqvQVVideoParam, udwD1PID, 370);
QV_RECORD_AT(SqvQVVideoParam, udwD2PID, 374);
QV_RECORD_AT(SqvQVVideoParam, udwD3PID, 378);
QV_RECORD_AT(SqvQVVideoParam, udwPESLength, 382);
QV_RECORD_AT(SqvQVVideoParam, udwPATCycle, 386);
QV_RECORD_AT(SqvQVVideoParam, isCopyright, 390);
QV_RECORD_AT(SqvQVVideoParam, isOriginalOrCopy, 394);
QV_RECORD_AT(SqvQVVideoParam, udwPCRInit, 398);
QV_RECORD_AT(SqvQVVideoParam, udwAudioDTSInit, 402);
QV_RECORD_AT(SqvQVVideoParam, wReserved2, 406);

// In-process records: field order as published; only the leading fields keep their published offsets.
QV_RECORD_AT(SqvInit, szRegistoryPath, 0);
QV_RECORD_AT(SqvEncCondition, fuwMethod, 0);
QV_RECORD_AT(SqvPacket, fudwType, 0);
QV_RECORD_AT(SqvPacket, udwByteOfData, 4);
QV_RECORD_AT(SqvPacket, pData, 8);

#undef QV_RECORD_AT
