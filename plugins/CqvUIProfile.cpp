// The stored settings of CqvUI: their defaults and their mapping to the settings library's record.

#include <cstring>

#include "plugins/CopyText.h"
#include "plugins/CqvUI.h"

namespace qv::plugins {
namespace {

// The number is an offset from kMessageBase, so the title is message 7135 of the table.
constexpr uint32_t kMsgProfileTitle = 135;
// The main request covers the single page of each part's own request (8, 16, 32, 64) and page 2
// besides: 2 + 8 + 16 + 32 + 64 = 122 = 0x7A.
constexpr uint32_t kMainPages = 0x7A;  // 2, 8, 16, 32, 64

// The fields of the video and audio parts that the settings library's avParam holds under the same names.
#define QV_PROFILE_AV_FIELDS(X)                                                                                 \
  X(isCtrlGtcCheck) X(fuwPreference) X(fuwEncodingForm) X(udwVideoBitRate) X(isOutTcGenerate) X(tcOutInit)      \
  X(fuwOutTcMode) X(fuwHorFilterMode) X(fuwNTSCStartLine) X(isClipping) X(isClosedGOP) X(isSplicingMode)        \
  X(fuwStreamAttribute) X(isNoSequenceEndCode) X(isSceneChangeDetect) X(isFadeinFadeoutDetect) X(udwVBVInit)    \
  X(udwVBVLast) X(fuwAspectRatio) X(isPCMAudioSynchronizedVideo) X(fuwAudioCodingMode)                          \
  X(fuwAudioCodingCenterChannelMode) X(fuwBitStreamMode) X(fuwAc3BitRate) X(fuwDRangeCompMode) X(isDRangeCompRF) \
  X(isCHBWLowpassFilter) X(isLFELowpassFilter) X(isDCHighpassFilter) X(fuwDigitalDeempasis) X(fuwSurroundMode)  \
  X(isCopyrightProtected) X(isOriginal) X(isCh1ProductionInfoExist) X(fuwCh1MixLevel) X(fuwCh1RoomType)         \
  X(isCh2ProductionInfoExist) X(fuwCh2MixLevel) X(fuwCh2RoomType) X(fuwCh1DialogNormalization)                  \
  X(fuwCh2DialogNormalization) X(isAddTimeCode) X(fuwMaConfigration) X(fuwMaChannelSel) X(fuwMaBitRate)         \
  X(isMaCRC) X(isMaPrivateBit) X(isMaCopyrightBit) X(isMaOriginalBitStream) X(fuwMaEmphasisItem)                \
  X(isMaBandwidthLowpass) X(fuwMaJointStereo)

uint8_t* Bytes(UiProfile* p) { return reinterpret_cast<uint8_t*>(p); }
const uint8_t* Bytes(const UiProfile* p) { return reinterpret_cast<const uint8_t*>(p); }

// The IoParam image from `from` to `to` (both 608 bytes), but for the reserved bytes, which `to` keeps.
void CopyIoImage(const uint8_t* from, uint8_t* to) {
  // Bytes before the gap: 1478 - 1196 = 282. The second copy resumes at 282 + 10 = 292 and takes
  // the remaining 608 - 292 = 316 bytes, ending exactly at the image's end.
  constexpr size_t skip = kIoImageSkipOffset - kIoImageOffset;
  std::memcpy(to, from, skip);
  std::memcpy(to + skip + kIoImageSkipBytes, from + skip + kIoImageSkipBytes, kIoImageBytes - skip - kIoImageSkipBytes);
}

// Clears the whole record first, so fields not set here are zero and bring no stale bytes into the
// profile's checksum.
void SetRequest(SqvUiCustom* request, const char* title, uint32_t page, uint32_t fileType) {
  *request = SqvUiCustom{};
  CopyCut(request->szTitle, sizeof request->szTitle, title);
  request->dwPage = page;
  request->dwFileType = fileType;
}

}  // namespace

// Zeroes the whole profile before anything else: a field not named below defaults to 0, and the
// reserved bytes, which the checksum also sums, have a known value.
void CqvUI::SetDefaults(UiProfile* p, uint16_t formatWord, const LibraryCalls& calls) {
  std::memset(p, 0, sizeof *p);
  // The load status is dropped, so the buffer starts as an empty string: if the call writes
  // nothing, the requests get an empty title instead of stack garbage.
  char title[kQvUiMessageBufferSize] = "";
  (void)calls.uiGetMes(0, kMessageBase, kMsgProfileTitle, title);
  // VOB (0) gives 3, the program stream (4) gives 4, and any other word, elementary streams (1)
  // among them, gives 2.
  const uint32_t fileType = formatWord == kUiFormatVob ? 3 : formatWord == kUiFormatPs ? 4 : 2;
  SetRequest(&p->mainCustom, title, kMainPages, fileType);
  SetRequest(&p->videoCustom, title, 8, fileType);
  SetRequest(&p->pcmCustom, title, 16, fileType);
  SetRequest(&p->ac3Custom, title, 32, fileType);
  SetRequest(&p->mpaCustom, title, 64, fileType);
  CopyCut(p->szOutputEsVideoExtension, sizeof p->szOutputEsVideoExtension, ".vbs");
  p->udwVOBID = 1;
  p->udwCELLID = 1;
  p->udwAudioStartPTS = p->udwVideoStartPTS = 0xFFFFFFFF;
  p->udwSystemBitRate = 4700000;
  p->udwPsAudioStartPTS = p->udwPsVideoStartPTS = 0xFFFFFFFF;
  p->udwVideoID = 0xE0;
  p->udwAudioID = 0xC0;
  p->wPackSize = 2048;
  p->isAutoSystemBitRate = 1;
  p->fuwPreference = 1;
  p->udwVideoBitRate = 4000000;
  p->isOutTcGenerate = 1;
  p->tcOutInit = SqvTimeCode{1, 0, 0, 0};
  p->fuwNTSCStartLine = 1;
  p->udwVBVInit = p->udwVBVLast = 0x8002CCCC;
  p->isPCMAudioSynchronizedVideo = 1;
  p->fuwAudioCodingMode = 1;
  p->fuwAc3BitRate = 10;
  p->fuwDRangeCompMode = 1;
  p->isDRangeCompRF = p->isCHBWLowpassFilter = p->isLFELowpassFilter = p->isDCHighpassFilter = 1;
  p->isCopyrightProtected = p->isOriginal = 1;
  p->fuwCh1MixLevel = p->fuwCh2MixLevel = 25;
  p->fuwCh1RoomType = p->fuwCh2RoomType = 2;
  p->fuwCh1DialogNormalization = p->fuwCh2DialogNormalization = 26;
  // The program-stream and VOB files carry no time code in their AC-3.
  p->isAddTimeCode = formatWord == kUiFormatEs ? 1 : 0;
  p->fuwMaConfigration = 2;
  p->fuwMaBitRate = 8;
  p->isMaCRC = 1;
  p->isMaCopyrightBit = 1;
  p->isMaOriginalBitStream = 1;
  // Has to stay last: a field changed after this would leave the stored sum out of step and
  // IsCheckSumValid would fail.
  UpdateCheckSum(p);
}

// The IoParam image crosses as raw bytes because both sides share its layout; the video and audio
// fields are assigned by name, so their offsets may differ between the two records.
void CqvUI::ProfileToUiParam(const UiProfile& p, SqvUiParam* param) {
  *param = SqvUiParam{};
  CopyIoImage(Bytes(&p) + kIoImageOffset, reinterpret_cast<uint8_t*>(&param->IoParam));
  SqvUiAvParam& av = param->avParam;
// Expands to one assignment per listed field. A field left off the list stays zero in the record
// and, on the way back, keeps its old value in the profile.
#define QV_TO_PARAM(field) av.field = p.field;
  QV_PROFILE_AV_FIELDS(QV_TO_PARAM)
#undef QV_TO_PARAM
}

// Does not touch the checksum, so a caller that stores the profile must run UpdateCheckSum
// afterwards.
void CqvUI::UiParamToProfile(const SqvUiParam& param, UiProfile* p) {
  CopyIoImage(reinterpret_cast<const uint8_t*>(&param.IoParam), Bytes(p) + kIoImageOffset);
  const SqvUiAvParam& av = param.avParam;
#define QV_TO_PROFILE(field) p->field = av.field;
  QV_PROFILE_AV_FIELDS(QV_TO_PROFILE)
#undef QV_TO_PROFILE
}

void CqvUI::BuildUiParam(const void* main, const void* video, const void* pcm, const void* ac3, const void* mpa,
                         uint16_t formatWord, const LibraryCalls& calls, SqvUiParam* param) {
  UiProfile profile;
  SetDefaults(&profile, formatWord, calls);
  // The ranges meet without overlapping (0-1803, 1804-2967, 2968-3035, 3036-3163, 3164-3263), so
  // the order of the copies does not matter and the checksum word at 3264 is never overwritten.
  const struct {
    const void* part;
    size_t offset, bytes;
  } parts[] = {{main, 0, kMainPartBytes},
               {video, kVideoPartOffset, kVideoPartBytes},
               {pcm, kPcmPartOffset, kPcmPartBytes},
               {ac3, kAc3PartOffset, kAc3PartBytes},
               {mpa, kMpaPartOffset, kMpaPartBytes}};
  for (const auto& part : parts) {
    // A part that is given is read in full, so its pointer must cover all of its bytes.
    if (part.part) std::memcpy(Bytes(&profile) + part.offset, part.part, part.bytes);
  }
  // The checksum is stale after an overlay, which does no harm here: the mapping does not read it
  // and the local profile is then dropped.
  ProfileToUiParam(profile, param);
}

}  // namespace qv::plugins
