#pragma once
// The plug-in's settings in the form the editing host stores them: 3268 bytes with a checksum, in five parts that
// the preference selectors hand over separately (the whole record, the video part, and one part per audio
// format). Little-endian, packed; the host keeps the bytes, so every offset is fixed. Reserved bytes are kept as
// they are and never interpreted.

#include <cstddef>
#include <cstdint>

#include "QvMpgRecords.h"
#include "QvMpgUIRecords.h"

namespace qv::plugins {

#pragma pack(push, 1)

struct UiProfile {
  // Used only in off-line mode, where it is read from the parameter file.
  SqvAllParam MainProfile;
  uint8_t reserved1[2];
  SqvUiCustom mainCustom;
  // The image of the settings' IoParam: profile offset 1196 + n is IoParam offset n (but for reserved2).
  char szOutputAudioFileName[260];
  char szOutputEsVideoExtension[8];
  uint16_t fuwInComponent;
  uint16_t fuwInSetUp;
  uint32_t isInSVideo;
  uint32_t udwVOBID;
  uint16_t udwCELLID;
  uint8_t reserved2[10];  // not carried
  uint32_t isPCMEmphasis;
  uint32_t isPCMMute;
  uint32_t isDRangeCtrl;
  int16_t wDRangeCtrlX;
  int16_t wDRangeCtrlY;
  uint32_t udwAudioStartPTS;
  uint32_t udwVideoStartPTS;
  uint32_t isVobSplitFlg;
  // The program-stream multiplex settings.
  uint32_t isUserParam;
  uint32_t udwSystemBitRate;
  uint32_t udwPsAudioStartPTS;
  uint32_t udwPsVideoStartPTS;
  uint32_t udwVideoID;
  uint32_t udwAudioID;
  uint32_t isSystemRateControl;
  uint32_t isCopyright;
  uint16_t wPackSize;
  uint8_t reserved3[2];
  uint32_t isAutoSystemBitRate;
  uint8_t reserved4[4];
  uint32_t udwSystemBitRateMPA;
  uint32_t udwSystemBitRateAC3;
  uint8_t reserved5[16];
  uint32_t ioWord388;        // IoParam word at 388
  uint8_t ioBytes392[216];   // IoParam bytes 392-607
  // VideoProfile
  SqvUiCustom videoCustom;
  uint32_t isCtrlGtcCheck;
  uint16_t fuwPreference;
  uint16_t fuwEncodingForm;
  uint32_t udwVideoBitRate;
  uint32_t isOutTcGenerate;
  SqvTimeCode tcOutInit;
  uint16_t fuwOutTcMode;
  uint16_t fuwHorFilterMode;
  uint16_t fuwNTSCStartLine;
  uint8_t reserved6[2];
  uint32_t isClipping;
  uint32_t isClosedGOP;
  uint32_t isSplicingMode;
  uint16_t fuwStreamAttribute;
  uint8_t reserved7[2];
  uint32_t isNoSequenceEndCode;
  uint32_t isSceneChangeDetect;
  uint32_t isFadeinFadeoutDetect;
  uint32_t udwVBVInit;
  uint32_t udwVBVLast;
  uint16_t fuwAspectRatio;
  uint8_t reserved8[2];
  uint8_t entryPointArea[1032];  // kept zero, not exchanged with the settings library
  // PcmProfile
  SqvUiCustom pcmCustom;
  uint32_t isPCMAudioSynchronizedVideo;
  // Ac3Profile
  SqvUiCustom ac3Custom;
  uint16_t fuwAudioCodingMode;
  uint16_t fuwAudioCodingCenterChannelMode;
  uint16_t fuwBitStreamMode;
  uint16_t fuwAc3BitRate;
  uint16_t fuwDRangeCompMode;
  uint8_t reserved9[2];
  uint32_t isDRangeCompRF;
  uint32_t isCHBWLowpassFilter;
  uint32_t isLFELowpassFilter;
  uint32_t isDCHighpassFilter;
  uint16_t fuwDigitalDeempasis;
  uint16_t fuwSurroundMode;
  uint32_t isCopyrightProtected;
  uint32_t isOriginal;
  uint32_t isCh1ProductionInfoExist;
  uint16_t fuwCh1MixLevel;
  uint16_t fuwCh1RoomType;
  uint32_t isCh2ProductionInfoExist;
  uint16_t fuwCh2MixLevel;
  uint16_t fuwCh2RoomType;
  uint16_t fuwCh1DialogNormalization;
  uint16_t fuwCh2DialogNormalization;
  uint32_t isAddTimeCode;
  // MpaProfile
  SqvUiCustom mpaCustom;
  uint16_t fuwMaConfigration;
  uint16_t fuwMaChannelSel;
  uint16_t fuwMaBitRate;
  uint8_t reserved10[2];
  uint32_t isMaCRC;
  uint32_t isMaPrivateBit;
  uint32_t isMaCopyrightBit;
  uint32_t isMaOriginalBitStream;
  uint16_t fuwMaEmphasisItem;
  uint8_t reserved11[2];
  uint32_t isMaBandwidthLowpass;
  uint16_t fuwMaJointStereo;
  uint8_t reserved12[2];
  uint32_t checksum;
};

#pragma pack(pop)

// The parts the preference selectors hand over, by their first and last byte.
constexpr size_t kProfileBytes = 3268;
constexpr size_t kIoImageOffset = 1196;
constexpr size_t kIoImageBytes = 608;
constexpr size_t kIoImageSkipOffset = 1478;  // the 10 bytes there are not carried
constexpr size_t kIoImageSkipBytes = 10;
constexpr size_t kVideoPartOffset = 1804, kVideoPartBytes = 1164;
constexpr size_t kPcmPartOffset = 2968, kPcmPartBytes = 68;
constexpr size_t kAc3PartOffset = 3036, kAc3PartBytes = 128;
constexpr size_t kMpaPartOffset = 3164, kMpaPartBytes = 100;
/// The main part as the selectors overlay it: the all-parameter record up to the end of the IoParam image.
constexpr size_t kMainPartBytes = 1804;

#define QV_PROFILE_AT(field, off) static_assert(offsetof(UiProfile, field) == (off), "UiProfile." #field)
static_assert(sizeof(UiProfile) == kProfileBytes);
static_assert(sizeof(SqvAllParam) == 1130);
static_assert(sizeof(SqvUiCustom) == 64);
QV_PROFILE_AT(reserved1, 1130);
QV_PROFILE_AT(mainCustom, 1132);
QV_PROFILE_AT(szOutputAudioFileName, 1196);
QV_PROFILE_AT(szOutputEsVideoExtension, 1456);
QV_PROFILE_AT(fuwInComponent, 1464);
QV_PROFILE_AT(fuwInSetUp, 1466);
QV_PROFILE_AT(isInSVideo, 1468);
QV_PROFILE_AT(udwVOBID, 1472);
QV_PROFILE_AT(udwCELLID, 1476);
QV_PROFILE_AT(reserved2, 1478);
QV_PROFILE_AT(isPCMEmphasis, 1488);
QV_PROFILE_AT(isPCMMute, 1492);
QV_PROFILE_AT(isDRangeCtrl, 1496);
QV_PROFILE_AT(wDRangeCtrlX, 1500);
QV_PROFILE_AT(wDRangeCtrlY, 1502);
QV_PROFILE_AT(udwAudioStartPTS, 1504);
QV_PROFILE_AT(udwVideoStartPTS, 1508);
QV_PROFILE_AT(isVobSplitFlg, 1512);
QV_PROFILE_AT(isUserParam, 1516);
QV_PROFILE_AT(udwSystemBitRate, 1520);
QV_PROFILE_AT(udwPsAudioStartPTS, 1524);
QV_PROFILE_AT(udwPsVideoStartPTS, 1528);
QV_PROFILE_AT(udwVideoID, 1532);
QV_PROFILE_AT(udwAudioID, 1536);
QV_PROFILE_AT(isSystemRateControl, 1540);
QV_PROFILE_AT(isCopyright, 1544);
QV_PROFILE_AT(wPackSize, 1548);
QV_PROFILE_AT(isAutoSystemBitRate, 1552);
QV_PROFILE_AT(udwSystemBitRateMPA, 1560);
QV_PROFILE_AT(udwSystemBitRateAC3, 1564);
QV_PROFILE_AT(ioWord388, 1584);
QV_PROFILE_AT(ioBytes392, 1588);
QV_PROFILE_AT(videoCustom, 1804);
QV_PROFILE_AT(isCtrlGtcCheck, 1868);
QV_PROFILE_AT(fuwPreference, 1872);
QV_PROFILE_AT(fuwEncodingForm, 1874);
QV_PROFILE_AT(udwVideoBitRate, 1876);
QV_PROFILE_AT(isOutTcGenerate, 1880);
QV_PROFILE_AT(tcOutInit, 1884);
QV_PROFILE_AT(fuwOutTcMode, 1888);
QV_PROFILE_AT(fuwHorFilterMode, 1890);
QV_PROFILE_AT(fuwNTSCStartLine, 1892);
QV_PROFILE_AT(isClipping, 1896);
QV_PROFILE_AT(isClosedGOP, 1900);
QV_PROFILE_AT(isSplicingMode, 1904);
QV_PROFILE_AT(fuwStreamAttribute, 1908);
QV_PROFILE_AT(isNoSequenceEndCode, 1912);
QV_PROFILE_AT(isSceneChangeDetect, 1916);
QV_PROFILE_AT(isFadeinFadeoutDetect, 1920);
QV_PROFILE_AT(udwVBVInit, 1924);
QV_PROFILE_AT(udwVBVLast, 1928);
QV_PROFILE_AT(fuwAspectRatio, 1932);
QV_PROFILE_AT(entryPointArea, 1936);
QV_PROFILE_AT(pcmCustom, 2968);
QV_PROFILE_AT(isPCMAudioSynchronizedVideo, 3032);
QV_PROFILE_AT(ac3Custom, 3036);
QV_PROFILE_AT(fuwAudioCodingMode, 3100);
QV_PROFILE_AT(fuwAudioCodingCenterChannelMode, 3102);
QV_PROFILE_AT(fuwBitStreamMode, 3104);
QV_PROFILE_AT(fuwAc3BitRate, 3106);
QV_PROFILE_AT(fuwDRangeCompMode, 3108);
QV_PROFILE_AT(isDRangeCompRF, 3112);
QV_PROFILE_AT(isCHBWLowpassFilter, 3116);
QV_PROFILE_AT(isLFELowpassFilter, 3120);
QV_PROFILE_AT(isDCHighpassFilter, 3124);
QV_PROFILE_AT(fuwDigitalDeempasis, 3128);
QV_PROFILE_AT(fuwSurroundMode, 3130);
QV_PROFILE_AT(isCopyrightProtected, 3132);
QV_PROFILE_AT(isOriginal, 3136);
QV_PROFILE_AT(isCh1ProductionInfoExist, 3140);
QV_PROFILE_AT(fuwCh1MixLevel, 3144);
QV_PROFILE_AT(fuwCh1RoomType, 3146);
QV_PROFILE_AT(isCh2ProductionInfoExist, 3148);
QV_PROFILE_AT(fuwCh2MixLevel, 3152);
QV_PROFILE_AT(fuwCh2RoomType, 3154);
QV_PROFILE_AT(fuwCh1DialogNormalization, 3156);
QV_PROFILE_AT(fuwCh2DialogNormalization, 3158);
QV_PROFILE_AT(isAddTimeCode, 3160);
QV_PROFILE_AT(mpaCustom, 3164);
QV_PROFILE_AT(fuwMaConfigration, 3228);
QV_PROFILE_AT(fuwMaChannelSel, 3230);
QV_PROFILE_AT(fuwMaBitRate, 3232);
QV_PROFILE_AT(isMaCRC, 3236);
QV_PROFILE_AT(isMaPrivateBit, 3240);
QV_PROFILE_AT(isMaCopyrightBit, 3244);
QV_PROFILE_AT(isMaOriginalBitStream, 3248);
QV_PROFILE_AT(fuwMaEmphasisItem, 3252);
QV_PROFILE_AT(isMaBandwidthLowpass, 3256);
QV_PROFILE_AT(fuwMaJointStereo, 3260);
QV_PROFILE_AT(checksum, 3264);
#undef QV_PROFILE_AT

static_assert(offsetof(UiProfile, videoCustom) + kVideoPartBytes == offsetof(UiProfile, pcmCustom));
static_assert(offsetof(UiProfile, pcmCustom) + kPcmPartBytes == offsetof(UiProfile, ac3Custom));
static_assert(offsetof(UiProfile, ac3Custom) + kAc3PartBytes == offsetof(UiProfile, mpaCustom));
static_assert(offsetof(UiProfile, mpaCustom) + kMpaPartBytes == offsetof(UiProfile, checksum));
static_assert(sizeof(SqvUiIoParam) == kIoImageBytes);

/// The 32-bit wrapping sum of `length` bytes read as little-endian words; a trailing byte i (0, 1, 2) of a length
/// that is not a multiple of 4 adds byte * 2^(24 - 8i).
[[nodiscard]] uint32_t CalcCheckSum(const void* data, size_t length);

/// The checksum of `profile` with its own word counted as 0.
[[nodiscard]] uint32_t ProfileCheckSum(const UiProfile& profile);

}  // namespace qv::plugins
