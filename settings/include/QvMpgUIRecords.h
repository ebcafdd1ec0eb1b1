#pragma once
// Records, codes and callback types of the settings library's exported interface.
//
// The records are packed on 2-byte boundaries and keep fixed sizes and offsets, asserted below: SqvUiParam is
// stored byte for byte in the controller's project files and the plug-ins' preferences, and separately built
// clients fill the others. The one record with a pointer, SqvUiEntryRecord, only crosses a call inside a process
// and keeps natural alignment.

#include <cstddef>
#include <cstdint>

#include "QvMpgRecords.h"

/// Results of the user-interface exports (16 bits; 0 is success).
enum : uint16_t {
  kQvUiOk = 0,
  kQvUiNoMessage = 32,        // qvUiGetMes: no text has that number; the buffer is left as it was
  kQvUiCannotOpen = 48,       // qvUiReadVelFile: the file cannot be opened for reading
  kQvUiNotProject = 64,       // qvUiReadVelFile: wrong magic, a version without converter, or a failed size or
                              // checksum test
  kQvUiUnknownVersion = 80,   // qvUiReadVelFile: the magic matches, the version is none the library knows
  kQvUiBadArgument = 0xFFFE,  // a record the export needs is NULL
  kQvUiNotAvailable = 0xFFFF, // the dialog or operation behind the export is not in this build
};

/// Results of SetEntryPoint besides a refused time-code mode, which is returned as it was given.
enum : uint16_t {
  kQvUiEntryPointOk = 1,
  kQvUiEntryPointCancel = 2,
};

/// Statuses of the parameter-INI exports (32 bits; 0 is success).
enum : int32_t {
  kQvUiErrOutputFileIniOpen = -11107,  // qvSetOutputFileToIni: the file cannot be opened or written
  kQvUiErrREncMethodIniOpen = -11108,  // qvSetREncMethodToIni: likewise
  kQvUiErrParamIniOpen = -11109,       // qvSetParamToIni: likewise
  kQvUiErrOutputFileIniRead = -11110,  // qvGetOutputFileFromIni: the file is missing or cannot be read
  kQvUiErrREncMethodIniRead = -11111,  // qvGetREncMethodFromIni: likewise
  kQvUiErrParamIniRead = -11112,       // qvGetParamFromIni: likewise
  kQvUiErrIniBadArgument = -31945,     // a NULL path or record
  kQvUiErrIniLineBreak = -31946,       // a writer's text holds a line break; nothing is written
};

/// Mode codes (`hUI`) by SqvUiInit::dwActionMode 0-4; 0 for any other action mode.
enum : uint32_t {
  kQvUiModeNone = 0,
  kQvUiModeLive = 0x10,        // controller, live input
  kQvUiModeFile = 0x11,        // controller, AVI/WAV file input
  kQvUiModeEsPlugIn = 0x100,   // elementary-stream plug-in
  kQvUiModeVobPlugIn = 0x101,  // VOB plug-in
  kQvUiModePsPlugIn = 0x111,   // program-stream plug-in
};

/// Page dialogs of qvUiSetting (SqvUiCustom::dwPage) for the controller's mode codes.
enum : uint32_t {
  kQvUiPageAdvancedInput = 1,
  kQvUiPageSystemTs = 2,  // System Parameters of a transport stream
  kQvUiPageSystemPs = 3,  // System Parameters of a program stream
  kQvUiPageAdvancedVideo = 8,
  kQvUiPageDolbyDigital = 32,
  kQvUiPageMpegAudio = 64,
};

/// Output kind word of qvUiSetting; other values are elementary streams (1: with an audio output file).
enum : uint16_t {
  kQvUiOutputVob = 0,
  kQvUiOutputEsWithAudioFile = 1,
  kQvUiOutputPs = 4,
  kQvUiOutputTs = 5,
};

/// Time-code modes (`tcMode`).
enum : uint16_t {
  kQvUiTcNonDrop = 0,   // NTSC non-drop frame, frames 0-29
  kQvUiTcDrop = 1,      // NTSC drop frame: frames 0 and 1 do not exist at second 0 of minutes not divisible by 10
  kQvUiTcPal = 2,       // PAL, frames 0-24
  kQvUiTcNotFixed = 3,  // not fixed (the plug-ins)
};

// ---- Tape-deck callbacks -------------------------------------------------------------------------------------
//
// The encoder controller registers five callbacks with qvUiVtrCallBackSetup; the library's dialogs call them on
// the thread that runs the dialog. Each takes one 32-bit argument and returns a 32-bit result: 0 (for a seek, 0 to
// 0xFFFF) is success; a larger value is an error whose high 16 bits are the deck's error group; a value below
// -0x7FFF0000 is an MCI error, whose code GetLastMciError gives. A time code crosses as one 32-bit word, hours in
// the low byte, then minutes, seconds and frames.

typedef int32_t (*QvUiVtrSeekCallBack)(int32_t tc);
typedef int32_t (*QvUiVtrGetTcCallBack)(int32_t* tc);
/// *status: 1 or 257 disconnected, 7 or 263 no tape, above 256 not in remote mode, bit 0 a deck error.
typedef int32_t (*QvUiVtrGetStatusCallBack)(int32_t* status);
typedef int32_t (*QvUiVtrGetTapeCallBack)(int32_t* tape);
typedef int32_t (*QvUiVtrGetLastMciErrorCallBack)(int32_t* error);

/// Deck error group (high 16 bits of a result): the deck is not connected or not in remote mode.
constexpr uint32_t kQvVtrGroupNotConnected = 0x0801;
/// The result of a deck call when the deck is not connected.
constexpr int32_t kQvVtrNotConnected = static_cast<int32_t>(kQvVtrGroupNotConnected << 16);
/// The status that GetStatus gives for a deck that is not connected.
constexpr int32_t kQvVtrStatusDisconnected = 1;

/// The five callbacks in the order of qvUiVtrCallBackSetup.
struct SqvUiVtrCallBack {
  QvUiVtrSeekCallBack Seek;
  QvUiVtrGetTcCallBack GetTc;
  QvUiVtrGetStatusCallBack GetStatus;
  QvUiVtrGetTapeCallBack GetTape;
  QvUiVtrGetLastMciErrorCallBack GetLastMciError;
};

#pragma pack(push, 2)

/// Filled by the caller for qvUiInitialize and qvUiModeChange.
struct SqvUiInit {
  uint32_t dwReserved;            // 0; not read
  uint32_t dwActionMode;          // 0 live, 1 AVI/WAV file, 2 ES plug-in, 3 VOB plug-in, 4 PS plug-in
  uint32_t dwVtrControl;          // 1 tape-deck control on
  char szVersion[16];             // not read
  char szModuleName[64];          // not read
  uint32_t dwBoardType;           // 0 the 570 series, 1 the 790 series
  uint32_t dwBoardOption1;        // 0 or 1
  uint32_t dwBoardOption2;        // 0 or 1
  uint32_t dwBoardOption3;        // 0, 1 or 2
  uint32_t dwBoardID;             // serial number, shown as five digits
  uint32_t dwHardwareGeneration;  // 0, 1 or 3
};

/// The dialog request of qvUiSetting.
struct SqvUiCustom {
  uint32_t dwPosition;  // 0 offset from the resource position, 1 top-left corner at, 2 centred, else as the resource
  int32_t dwHorizon;
  int32_t dwVertical;
  char szTitle[32];     // empty: the dialog's own caption
  uint32_t dwPage;      // kQvUiPage... for the controller's mode codes
  uint32_t dwFileType;  // not read
  uint32_t dwStereoSource;     // 0: a one-channel source (audio dialogs, not live)
  uint32_t isSplicingAllowed;  // Advanced Video
  uint32_t isVideoVBR;         // transport-stream System Parameters
};

/// Written by qvUiSetting: Cancel or OK, and where the dialog stood when it closed.
struct SqvUiResult {
  uint32_t isCancelled;
  int32_t dwPosX;
  int32_t dwPosY;
};

/// The output format given to qvUiConvert.
struct SqvUiClientParam {
  uint16_t fuwOutputType;
  uint16_t fuwInputVideoSize;
  uint16_t fuwOutputVideoSize;
  uint16_t fuwOutFrameSize;
  uint16_t fuwAudioFormat;
  uint16_t fuwAudioChannelConfig;
};

// ---- The user's settings record --------------------------------------------------------------------------------
//
// Bytes that no field names are carried unchanged by the library: a dialog copies its whole part in and, after
// OK, the whole part out. Flags (is...) are 1 for on and 0 for off.

/// The program-stream block of IoParam: its first fields are laid out as the multiplex part of the all-parameter
/// record (SqvMUXParam), the rest are the settings' own.
struct SqvUiPsParam {
  uint32_t isUserParam;
  uint32_t udwSystemBitRate;  // bit/s
  uint32_t udwAudioStartPTS;
  uint32_t udwVideoStartPTS;
  uint32_t udwVideoID;  // 0xE0-0xEF
  uint32_t udwAudioID;  // 0xC0-0xDF, or 0xBD for Dolby Digital
  uint32_t isSystemRateControl;
  uint32_t isCopyright;
  int16_t wPackSize;
  uint8_t ubUnused1[2];
  uint32_t isAutoSystemBitRate;       // the system rate follows the video rate
  uint32_t udwAutoSystemBitRate;      // the rate shown while it does
  uint32_t udwRequiredBitRateMpeg;    // required system rate with MPEG audio
  uint32_t udwRequiredBitRateDolby;   // required system rate with Dolby Digital
  uint8_t ubReserved[32];             // carried to SqvMUXParam::ubReserved (the controller keeps its append flag at
                                      // the 17th byte)
};

/// The transport-stream block of IoParam.
struct SqvUiTsParam {
  uint32_t isAutoSystemBitRate;
  uint32_t udwAutoSystemBitRate;
  uint32_t udwAudioSelect;  // audio-selection index
  uint32_t isAudio1;        // audio 1 in use
  uint32_t isAudio2;        // audio 2 in use
  uint32_t udwSystemBitRate;  // bit/s
  uint32_t udwVideoPID;
  uint32_t udwAudio1PID;
  uint32_t udwAudio2PID;
  uint32_t udwCCPID;
  uint32_t udwPMTPID;
  uint32_t udwD1PID;
  uint32_t udwD2PID;
  uint32_t udwD3PID;
  uint32_t udwPESLength;
  uint32_t udwPATCycle;  // 90 kHz ticks: 90000, 45000 or 22500
  uint32_t isCopyright;
  uint32_t isOriginalOrCopy;
  uint32_t udwPCRInit;
  uint32_t udwAudioDTSInit;
};

/// Input, output and multiplex settings.
struct SqvUiIoParam {
  char szOutputAudioFileName[260];   // at most 250 characters are accepted by the main dialog
  char szOutputEsVideoExtension[8];
  uint16_t fuwInComponent;  // 0 Beta, 1 MII
  uint16_t fuwInSetUp;      // 0 "7.5", 1 "0"
  uint32_t isInSVideo;      // 1 S-Video, else component
  uint32_t udwVOBID;
  uint32_t udwCELLID;       // the conversion takes the low 16 bits
  uint32_t isInAudioBalance;
  uint8_t ubUnused1[4];
  uint32_t isPCMEmphasis;
  uint32_t isPCMMute;
  uint32_t isDRangeCtrl;
  int16_t wDRangeCtrlX;
  int16_t wDRangeCtrlY;
  uint32_t udwAudioStartPTS;  // 90 kHz
  uint32_t udwVideoStartPTS;  // 90 kHz
  uint32_t isVobSplitFlg;     // 1: "Allow VOB file over 1GByte" (the VOB is not split)
  SqvUiPsParam psParam;
  uint8_t ubUnused2[116];
  SqvUiTsParam tsParam;
  uint8_t ubUnused3[8];
};

/// The entry-point list of avParam.
struct SqvUiEntryPoint {
  uint32_t isEntryPointList;
  uint16_t wNumTotalEntryCnt;  // 0-256
  SqvTimeCode tcEntry[256];    // ascending, each at least one second after the previous one
};

/// Audio and video encoder settings.
struct SqvUiAvParam {
  uint16_t fuwPreference;    // preset number of the settings profile; 4 the adaptive preference
  uint16_t fuwEncodingForm;  // 0 CBR, 1 VBR
  uint32_t udwVideoBitRate;  // bit/s, a multiple of 100000
  uint32_t isCtrlGtcCheck;   // time-code generation fixed on
  uint32_t isOutTcGenerate;
  SqvTimeCode tcOutInit;
  uint16_t fuwOutTcMode;      // 0 NTSC non-drop, 1 NTSC drop, 2 PAL
  uint16_t fuwHorFilterMode;  // 0 Off, 1 Weak, 2 Medium, 3 Strong, 4 Adaptive
  uint16_t fuwNTSCStartLine;  // 0 line 21, 1 line 22, 2 line 23
  uint8_t ubUnused1[2];
  uint32_t isClipping;
  uint32_t isClosedGOP;
  uint32_t isSplicingMode;
  uint16_t fuwStreamAttribute;  // splicing position: 0 beginning, 1 middle, 2 end
  uint8_t ubUnused2[2];
  uint32_t isNoSequenceEndCode;
  uint32_t isSceneChangeDetect;
  uint32_t isFadeinFadeoutDetect;
  uint8_t ubUnused3[8];
  uint32_t udwVBVInit;
  uint8_t ubUnused4[4];
  uint32_t udwVBVLast;
  uint16_t fuwAspectRatio;  // 0 4:3, 1 16:9
  uint8_t ubUnused5[2];
  SqvUiEntryPoint entryPoint;
  uint8_t ubUnused6[170];
  uint32_t isPCMAudioSynchronizedVideo;
  uint8_t ubUnused7[12];
  uint16_t fuwAudioCodingMode;               // Dolby Digital: 0 "1/0 (C)", 1 "2/0 (L,R)"
  uint16_t fuwAudioCodingCenterChannelMode;  // channel of 1/0: 0 L, 1 R
  uint16_t fuwBitStreamMode;                 // 0-7
  uint16_t fuwAc3BitRate;                    // bit-rate code 3-18
  uint16_t fuwDRangeCompMode;                // 0 None ... 5 Speech
  uint8_t ubUnused8[2];
  uint32_t isDRangeCompRF;
  uint32_t isCHBWLowpassFilter;
  uint32_t isLFELowpassFilter;
  uint32_t isDCHighpassFilter;
  uint16_t fuwDigitalDeempasis;  // 0 off, 1 on, 2 auto
  uint16_t fuwSurroundMode;      // 0 not indicated, 1 not Dolby Surround, 2 Dolby Surround encoded
  uint32_t isCopyrightProtected;
  uint32_t isOriginal;
  uint32_t isCh1ProductionInfoExist;
  uint16_t fuwCh1MixLevel;  // 0-31 (80-111 dB)
  uint16_t fuwCh1RoomType;  // 0 not indicated, 1 large room, 2 small room
  uint32_t isCh2ProductionInfoExist;
  uint16_t fuwCh2MixLevel;
  uint16_t fuwCh2RoomType;
  uint16_t fuwCh1DialogNormalization;  // 0-30 (-1 to -31 dB)
  uint16_t fuwCh2DialogNormalization;
  uint32_t isAddTimeCode;  // embed time code in the Dolby Digital file
  uint8_t ubUnused9[68];
  uint16_t fuwMaConfigration;  // MPEG audio: 0 "1/0 (C)", 1 "1+1 (Ch1,Ch2)", 2 "2/0 (L,R)"
  uint16_t fuwMaChannelSel;    // 0 L, 1 R
  uint16_t fuwMaBitRate;       // bit-rate index 0-11
  uint8_t ubUnused10[2];
  uint32_t isMaCRC;
  uint32_t isMaPrivateBit;
  uint32_t isMaCopyrightBit;
  uint32_t isMaOriginalBitStream;
  uint16_t fuwMaEmphasisItem;  // 3: automatic detection
  uint8_t ubUnused11[2];
  uint32_t isMaBandwidthLowpass;
  uint16_t fuwMaJointStereo;  // 0 Auto, 1 On, 2 Off
  uint8_t ubUnused12[90];
};

/// The user's encoder settings, owned by the caller; 2168 bytes.
struct SqvUiParam {
  SqvUiIoParam IoParam;
  uint8_t ubUnused1[4];  // kept by the controller; not read by the library
  SqvUiAvParam avParam;
  uint16_t uwAudioInputGain;  // copied to the encoder's audio input gain
  uint8_t ubUnused2[2];
};

#pragma pack(pop)

/// SetEntryPoint's list: a count and the caller's entries (room for 256), the shape of wNumData and the list of the
/// all-parameter record.
struct SqvUiEntryRecord {
  uint16_t wNumData;
  SqvTimeCode* ptcIns;
};

// ---- Layout ----------------------------------------------------------------------------------------------------

#define QV_UI_RECORD_AT(rec, field, off) static_assert(offsetof(rec, field) == (off), #rec "." #field)

static_assert(sizeof(SqvUiInit) == 116);
QV_UI_RECORD_AT(SqvUiInit, dwActionMode, 4);
QV_UI_RECORD_AT(SqvUiInit, dwVtrControl, 8);
QV_UI_RECORD_AT(SqvUiInit, szVersion, 12);
QV_UI_RECORD_AT(SqvUiInit, szModuleName, 28);
QV_UI_RECORD_AT(SqvUiInit, dwBoardType, 92);
QV_UI_RECORD_AT(SqvUiInit, dwBoardOption1, 96);
QV_UI_RECORD_AT(SqvUiInit, dwBoardOption2, 100);
QV_UI_RECORD_AT(SqvUiInit, dwBoardOption3, 104);
QV_UI_RECORD_AT(SqvUiInit, dwBoardID, 108);
QV_UI_RECORD_AT(SqvUiInit, dwHardwareGeneration, 112);

static_assert(sizeof(SqvUiCustom) == 64);
QV_UI_RECORD_AT(SqvUiCustom, dwHorizon, 4);
QV_UI_RECORD_AT(SqvUiCustom, dwVertical, 8);
QV_UI_RECORD_AT(SqvUiCustom, szTitle, 12);
QV_UI_RECORD_AT(SqvUiCustom, dwPage, 44);
QV_UI_RECORD_AT(SqvUiCustom, dwFileType, 48);
QV_UI_RECORD_AT(SqvUiCustom, dwStereoSource, 52);
QV_UI_RECORD_AT(SqvUiCustom, isSplicingAllowed, 56);
QV_UI_RECORD_AT(SqvUiCustom, isVideoVBR, 60);

static_assert(sizeof(SqvUiResult) == 12);
QV_UI_RECORD_AT(SqvUiResult, dwPosX, 4);
QV_UI_RECORD_AT(SqvUiResult, dwPosY, 8);

static_assert(sizeof(SqvUiClientParam) == 12);
QV_UI_RECORD_AT(SqvUiClientParam, fuwInputVideoSize, 2);
QV_UI_RECORD_AT(SqvUiClientParam, fuwOutputVideoSize, 4);
QV_UI_RECORD_AT(SqvUiClientParam, fuwOutFrameSize, 6);
QV_UI_RECORD_AT(SqvUiClientParam, fuwAudioFormat, 8);
QV_UI_RECORD_AT(SqvUiClientParam, fuwAudioChannelConfig, 10);

static_assert(sizeof(SqvUiParam) == 2168);
QV_UI_RECORD_AT(SqvUiParam, IoParam, 0);
QV_UI_RECORD_AT(SqvUiParam, avParam, 612);
QV_UI_RECORD_AT(SqvUiParam, uwAudioInputGain, 2164);

static_assert(sizeof(SqvUiIoParam) == 608);
QV_UI_RECORD_AT(SqvUiIoParam, szOutputEsVideoExtension, 260);
QV_UI_RECORD_AT(SqvUiIoParam, fuwInComponent, 268);
QV_UI_RECORD_AT(SqvUiIoParam, fuwInSetUp, 270);
QV_UI_RECORD_AT(SqvUiIoParam, isInSVideo, 272);
QV_UI_RECORD_AT(SqvUiIoParam, udwVOBID, 276);
QV_UI_RECORD_AT(SqvUiIoParam, udwCELLID, 280);
QV_UI_RECORD_AT(SqvUiIoParam, isInAudioBalance, 284);
QV_UI_RECORD_AT(SqvUiIoParam, isPCMEmphasis, 292);
QV_UI_RECORD_AT(SqvUiIoParam, isPCMMute, 296);
QV_UI_RECORD_AT(SqvUiIoParam, isDRangeCtrl, 300);
QV_UI_RECORD_AT(SqvUiIoParam, wDRangeCtrlX, 304);
QV_UI_RECORD_AT(SqvUiIoParam, wDRangeCtrlY, 306);
QV_UI_RECORD_AT(SqvUiIoParam, udwAudioStartPTS, 308);
QV_UI_RECORD_AT(SqvUiIoParam, udwVideoStartPTS, 312);
QV_UI_RECORD_AT(SqvUiIoParam, isVobSplitFlg, 316);
QV_UI_RECORD_AT(SqvUiIoParam, psParam, 320);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.isUserParam, 320);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwSystemBitRate, 324);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwAudioStartPTS, 328);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwVideoStartPTS, 332);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwVideoID, 336);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwAudioID, 340);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.isSystemRateControl, 344);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.isCopyright, 348);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.wPackSize, 352);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.isAutoSystemBitRate, 356);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwAutoSystemBitRate, 360);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwRequiredBitRateMpeg, 364);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.udwRequiredBitRateDolby, 368);
QV_UI_RECORD_AT(SqvUiIoParam, psParam.ubReserved, 372);
static_assert(sizeof(SqvUiPsParam) == 84);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam, 520);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwAutoSystemBitRate, 524);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwAudioSelect, 528);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.isAudio1, 532);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.isAudio2, 536);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwSystemBitRate, 540);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwVideoPID, 544);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwAudio1PID, 548);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwAudio2PID, 552);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwCCPID, 556);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwPMTPID, 560);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwD1PID, 564);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwD2PID, 568);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwD3PID, 572);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwPESLength, 576);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwPATCycle, 580);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.isCopyright, 584);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.isOriginalOrCopy, 588);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwPCRInit, 592);
QV_UI_RECORD_AT(SqvUiIoParam, tsParam.udwAudioDTSInit, 596);
static_assert(sizeof(SqvUiTsParam) == 80);

static_assert(sizeof(SqvUiAvParam) == 1552);
QV_UI_RECORD_AT(SqvUiAvParam, fuwEncodingForm, 2);
QV_UI_RECORD_AT(SqvUiAvParam, udwVideoBitRate, 4);
QV_UI_RECORD_AT(SqvUiAvParam, isCtrlGtcCheck, 8);
QV_UI_RECORD_AT(SqvUiAvParam, isOutTcGenerate, 12);
QV_UI_RECORD_AT(SqvUiAvParam, tcOutInit, 16);
QV_UI_RECORD_AT(SqvUiAvParam, fuwOutTcMode, 20);
QV_UI_RECORD_AT(SqvUiAvParam, fuwHorFilterMode, 22);
QV_UI_RECORD_AT(SqvUiAvParam, fuwNTSCStartLine, 24);
QV_UI_RECORD_AT(SqvUiAvParam, isClipping, 28);
QV_UI_RECORD_AT(SqvUiAvParam, isClosedGOP, 32);
QV_UI_RECORD_AT(SqvUiAvParam, isSplicingMode, 36);
QV_UI_RECORD_AT(SqvUiAvParam, fuwStreamAttribute, 40);
QV_UI_RECORD_AT(SqvUiAvParam, isNoSequenceEndCode, 44);
QV_UI_RECORD_AT(SqvUiAvParam, isSceneChangeDetect, 48);
QV_UI_RECORD_AT(SqvUiAvParam, isFadeinFadeoutDetect, 52);
QV_UI_RECORD_AT(SqvUiAvParam, udwVBVInit, 64);
QV_UI_RECORD_AT(SqvUiAvParam, udwVBVLast, 72);
QV_UI_RECORD_AT(SqvUiAvParam, fuwAspectRatio, 76);
QV_UI_RECORD_AT(SqvUiAvParam, entryPoint.isEntryPointList, 80);
QV_UI_RECORD_AT(SqvUiAvParam, entryPoint.wNumTotalEntryCnt, 84);
QV_UI_RECORD_AT(SqvUiAvParam, entryPoint.tcEntry, 86);
QV_UI_RECORD_AT(SqvUiAvParam, isPCMAudioSynchronizedVideo, 1280);
QV_UI_RECORD_AT(SqvUiAvParam, fuwAudioCodingMode, 1296);
QV_UI_RECORD_AT(SqvUiAvParam, fuwAudioCodingCenterChannelMode, 1298);
QV_UI_RECORD_AT(SqvUiAvParam, fuwBitStreamMode, 1300);
QV_UI_RECORD_AT(SqvUiAvParam, fuwAc3BitRate, 1302);
QV_UI_RECORD_AT(SqvUiAvParam, fuwDRangeCompMode, 1304);
QV_UI_RECORD_AT(SqvUiAvParam, isDRangeCompRF, 1308);
QV_UI_RECORD_AT(SqvUiAvParam, isCHBWLowpassFilter, 1312);
QV_UI_RECORD_AT(SqvUiAvParam, isLFELowpassFilter, 1316);
QV_UI_RECORD_AT(SqvUiAvParam, isDCHighpassFilter, 1320);
QV_UI_RECORD_AT(SqvUiAvParam, fuwDigitalDeempasis, 1324);
QV_UI_RECORD_AT(SqvUiAvParam, fuwSurroundMode, 1326);
QV_UI_RECORD_AT(SqvUiAvParam, isCopyrightProtected, 1328);
QV_UI_RECORD_AT(SqvUiAvParam, isOriginal, 1332);
QV_UI_RECORD_AT(SqvUiAvParam, isCh1ProductionInfoExist, 1336);
QV_UI_RECORD_AT(SqvUiAvParam, fuwCh1MixLevel, 1340);
QV_UI_RECORD_AT(SqvUiAvParam, fuwCh1RoomType, 1342);
QV_UI_RECORD_AT(SqvUiAvParam, isCh2ProductionInfoExist, 1344);
QV_UI_RECORD_AT(SqvUiAvParam, fuwCh2MixLevel, 1348);
QV_UI_RECORD_AT(SqvUiAvParam, fuwCh2RoomType, 1350);
QV_UI_RECORD_AT(SqvUiAvParam, fuwCh1DialogNormalization, 1352);
QV_UI_RECORD_AT(SqvUiAvParam, fuwCh2DialogNormalization, 1354);
QV_UI_RECORD_AT(SqvUiAvParam, isAddTimeCode, 1356);
QV_UI_RECORD_AT(SqvUiAvParam, fuwMaConfigration, 1428);
QV_UI_RECORD_AT(SqvUiAvParam, fuwMaChannelSel, 1430);
QV_UI_RECORD_AT(SqvUiAvParam, fuwMaBitRate, 1432);
QV_UI_RECORD_AT(SqvUiAvParam, isMaCRC, 1436);
QV_UI_RECORD_AT(SqvUiAvParam, isMaPrivateBit, 1440);
QV_UI_RECORD_AT(SqvUiAvParam, isMaCopyrightBit, 1444);
QV_UI_RECORD_AT(SqvUiAvParam, isMaOriginalBitStream, 1448);
QV_UI_RECORD_AT(SqvUiAvParam, fuwMaEmphasisItem, 1452);
QV_UI_RECORD_AT(SqvUiAvParam, isMaBandwidthLowpass, 1456);
QV_UI_RECORD_AT(SqvUiAvParam, fuwMaJointStereo, 1460);
