#include "settings/ParamIniFile.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <type_traits>
#include <utility>

#include "manager/EntryPointRegistry.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Profile.h"
#include "platform/sys/ReadWholeFile.h"
#include "platform/sys/ReplaceFileAtomically.h"

namespace qv::settings {
namespace {

using qv::sys::ProfileFile;

/// How a value is written: signed decimal, unsigned decimal, "0x" and eight upper-case hex digits, or text.
enum class Form : uint8_t { kD, kU, kH, kS };

/// One key of a section: where its field lies in the record, how wide it is and how it is written. A key whose
/// name holds "%d" is an array of `count` fields, one key per element.
struct Key {
  const char* section;
  const char* name;
  size_t offset;
  size_t width;  // 1, 2 or 4; a text's whole buffer
  bool isSigned;
  size_t count;
  Form form;
  int32_t def;  // what a missing key gives
};

template <typename Field>
constexpr Key KeyOf(const char* section, const char* name, size_t offset, Form form, int32_t def = 0) {
  using Element = std::remove_extent_t<Field>;
  if (form == Form::kS) return Key{section, name, offset, sizeof(Field), false, 1, form, def};
  const size_t count = std::is_array_v<Field> ? std::extent_v<Field> : 1;
  return Key{section, name, offset, sizeof(Element), std::is_signed_v<Element>, count, form, def};
}

#define QV_INI_KEY(Record, section, path, name, form, ...)                                              \
  KeyOf<decltype(std::declval<Record&>().path)>(section, name, offsetof(Record, path), Form::form \
                                                    __VA_OPT__(, ) __VA_ARGS__)
#define QV_ALL(section, path, name, form, ...) \
  QV_INI_KEY(SqvAllParam, section, path, name, form __VA_OPT__(, ) __VA_ARGS__)
#define QV_SYS(path, form) QV_ALL("SqvSystemParam", system.path, #path, form)
#define QV_ENC(path, form) QV_ALL("SqvEncParam", defEnc.path, #path, form)
#define QV_VOB(path, form, ...) \
  QV_ALL("SqvVOBParam", defEnc.vobParam.path, #path, form __VA_OPT__(, ) __VA_ARGS__)
#define QV_TC(path, form) QV_ALL("tcOutTcInit", defEnc.tcOutTcInit.path, #path, form)
#define QV_MUX(path, form) QV_ALL("muxParam", defEnc.muxParam.path, #path, form)
#define QV_AC3(path, form) QV_ALL("ac3Param", defEnc.ac3Param.path, #path, form)
#define QV_MP2(path, form) QV_ALL("mp2Param", defEnc.mp2Param.path, #path, form)
#define QV_PCM(path, form) QV_ALL("pcmParam", defEnc.pcmParam.path, #path, form)
#define QV_VID(path, form) QV_ALL("videoParam", defEnc.videoParam.path, #path, form)
#define QV_VID_ARRAY(path, form) QV_ALL("videoParam", defEnc.videoParam.path, #path "[%d]", form)

// The sections of the all-parameter record in the order they are written; the entry points follow them.
constexpr Key kParamKeys[] = {
    QV_SYS(szTmpDir, kS),
    QV_SYS(wNumOfTransBufInit, kD),
    QV_SYS(wNumOfTransBufMax, kD),
    QV_SYS(isPCIBS, kD),
    QV_SYS(isPCIRaw, kD),
    QV_SYS(uwBurstLenForRead, kU),
    QV_SYS(uwBurstLenForWrite, kU),
    QV_SYS(fuwAudioOutputQuality, kU),
    QV_SYS(isAudioOutputInvalid, kD),
    QV_SYS(isTCOutFromQV, kD),
    QV_SYS(fuwAudioInputType, kU),
    QV_SYS(fuwAudioClock, kU),
    QV_SYS(fuwVideoInputType, kU),
    QV_ALL("SqvAdjustParam", adjust.wAudioInputADGain, "wAudioInputADGain", kD),
    QV_ENC(isDeleteSequenceEnd, kD),
    QV_ENC(isOutTcGenerate, kD),
    QV_ENC(fuwOutTcMode, kU),
    QV_ENC(isAudioOutput, kD),
    QV_VOB(isUserParam, kD),
    QV_VOB(udwAudioStartPTS, kU),
    QV_VOB(udwVideoStartPTS, kU),
    QV_VOB(udwVOBID, kU),
    QV_VOB(udwCELLID, kU),
    QV_VOB(isPCMEmphasis, kD),
    QV_VOB(isPCMMute, kD),
    QV_VOB(isDRangeCtrl, kD),
    QV_VOB(wDRangeCtrlX, kD),
    QV_VOB(wDRangeCtrlY, kD),
    QV_VOB(isSplitFile, kD, 1),  // a file without it splits the VOB, as the multiplexer does by default
    QV_TC(bHour, kD),
    QV_TC(bMinute, kD),
    QV_TC(bSecond, kD),
    QV_TC(bFrame, kD),
    QV_MUX(isUserParam, kD),
    QV_MUX(udwSystemBitRate, kU),
    QV_MUX(udwAudioStartPTS, kU),
    QV_MUX(udwVideoStartPTS, kU),
    QV_MUX(udwVideoID, kU),
    QV_MUX(udwAudioID, kU),
    QV_MUX(isSystemRateControl, kD),
    QV_MUX(isCopyright, kD),
    QV_MUX(wPackSize, kD),
    QV_ALL("vinputParam", defEnc.vinputParam.ubParam, "ubParam[%d]", kH),
    QV_AC3(fuwSampleRate, kU),
    QV_AC3(fuwBitRate, kU),
    QV_AC3(isAutoDetectEmpasis, kD),
    QV_AC3(fuwBitStreamMode, kU),
    QV_AC3(fuwAudioCodingMode, kU),
    QV_AC3(fuwCenterMixLevel, kU),
    QV_AC3(fuwSurroundMixLevel, kU),
    QV_AC3(fuwSurroundMode, kU),
    QV_AC3(isLFECannelPresent, kD),
    QV_AC3(isCopyrightProtected, kD),
    QV_AC3(isOriginal, kD),
    QV_AC3(isDigitalDeemphais, kD),
    QV_AC3(isCoupling, kD),
    QV_AC3(is1stTCBuried, kD),
    QV_AC3(is2ndTCBuried, kD),
    QV_AC3(isCHBWLowpassFilter, kD),
    QV_AC3(isLFELowpassFilter, kD),
    QV_AC3(isDCHighpassFilter, kD),
    QV_AC3(isSurroundPhaseShift, kD),
    QV_AC3(is3dBAttenuatin, kD),
    QV_AC3(isProductionInfoExist, kD),
    QV_AC3(wMixLevel, kD),
    QV_AC3(fuwRoomType, kU),
    QV_AC3(wDialogNormalization, kD),
    QV_AC3(isLangCodeExist, kD),
    QV_AC3(wLangCode, kD),
    QV_AC3(fuwDRangeCompMode, kU),
    QV_AC3(isDRangeCompRF, kD),
    QV_AC3(isProductionInfoExist2, kD),
    QV_AC3(wMixLevel2, kD),
    QV_AC3(fuwRoomType2, kU),
    QV_AC3(wDialogNormalization2, kD),
    QV_AC3(isLangCodeExist2, kD),
    QV_AC3(wLangCode2, kD),
    QV_AC3(fuwDRangeCompMode2, kU),
    QV_AC3(isDRangeCompRF2, kD),
    QV_AC3(fuwLchanNum, kD),
    QV_AC3(fuwRchanNum, kD),
    QV_AC3(fuwCchanNum, kD),
    QV_MP2(fuwSampleRate, kU),
    QV_MP2(fuwBitRate, kU),
    QV_MP2(isAutoDetectEmpasis, kD),
    QV_MP2(fuwCodingMode, kU),
    QV_MP2(fuwJointStereoMode, kU),
    QV_MP2(isLowpassFilter, kD),
    QV_MP2(fuwInputGain, kD),
    QV_MP2(isNoCRC, kD),
    QV_MP2(isPrivateUse, kD),
    QV_MP2(isCopyright, kD),
    QV_MP2(isOriginal, kD),
    QV_MP2(fuwEmphais, kD),
    QV_MP2(fuwDRangeContMode, kD),
    QV_MP2(fuwVBRMode, kD),
    QV_MP2(fuwLchanNum, kD),
    QV_MP2(fuwRchanNum, kD),
    QV_MP2(fuwCchanNum, kD),
    QV_PCM(fuwSampleRate, kU),
    QV_PCM(fuwQuantization, kU),
    QV_PCM(fuwChannelConfig, kU),
    QV_VID(fuwHorFilterMode, kU),
    QV_VID(fuwHorResolution, kU),
    QV_VID(isClipping, kD),
    QV_VID(isHHR, kD),
    QV_VID(isDigitalVideoInput, kU),
    QV_VID(uwVPPFrameDelay, kU),
    QV_VID(fuwNTSCStartLine, kU),
    QV_VID(fuwVirResolution, kU),
    QV_VID(fuwVideoFlag, kU),
    QV_VID(fuwEncMode, kU),
    QV_VID(isAutoEntryPoint, kU),
    QV_VID(isFadeOutDetect, kU),
    QV_VID(isAdaptiveFilter, kU),
    QV_VID(is32PulldownDetect, kU),
    QV_VID(udwBitRate, kU),
    QV_VID(fuwType, kU),
    QV_VID(fuwFrame, kU),
    QV_VID(isPullDown, kD),
    QV_VID(isVBVLastValue, kD),
    QV_VID(isGOPEditable, kD),
    QV_VID(isWordAlign, kD),
    QV_VID(isRateControl, kD),
    QV_VID(isPictureIntOn, kD),
    QV_VID(isBottomFieldFirst, kU),
    QV_VID(fuwAspectRatio, kU),
    QV_VID(isIgnoreVBVBufErr, kD),
    QV_VID(isSplicingMode, kD),
    QV_VID(isClosedGOP, kD),
    QV_VID(isAdaptiveQuantization, kD),
    QV_VID(fuwScanType, kU),
    QV_VID(isQCodeNonLinear, kD),
    QV_VID(isNonDefaultIntraQMat, kD),
    QV_VID(isNonDefaultNIntraQMat, kD),
    QV_VID(isPESMode, kD),
    QV_VID(isNonDropFrameMode, kD),
    QV_VID(isVBVDelayFFFFMode, kD),
    QV_VID(isNoSequenceEndMode, kD),
    QV_VID(isPrivateDataMode, kD),
    QV_VID(isUserDebugMode, kD),
    QV_VID(isMPEG1Mode, kD),
    QV_VID(isNoFieldMC, kD),
    QV_VID(wEffectiveAreaH, kD),
    QV_VID(wEffectiveAreaV, kD),
    QV_VID(wNumOfMBH, kD),
    QV_VID(wNumOfMBV, kD),
    QV_VID(wNumOfN, kD),
    QV_VID(wNumOfM, kD),
    QV_VID(isStartWithI, kD),
    QV_VID(wSequenceHeaderInterval, kD),
    QV_VID(wAQParam, kD),
    QV_VID(wIntraDCPrec, kD),
    QV_VID(udwVBVSize, kU),
    QV_VID(udwVBVInit, kU),
    QV_VID(udwVBVLast, kU),
    QV_VID(wQInit, kD),
    QV_VID(wBitAllocParamPI, kD),
    QV_VID(wBitAllocParamBI, kD),
    QV_VID_ARRAY(ubQMatrix4Intra, kH),
    QV_VID_ARRAY(ubMatrix4NonIntra, kH),
    QV_VID(fuwSWMode, kU),
    QV_VID(fuwTestMode, kU),
    QV_VID(wMinQ, kD),
    QV_VID(uwEditableGOPInterval, kD),
    QV_VID_ARRAY(wReserved1, kD),
    QV_VID(udwInputVideoFieldSize, kD),
    QV_VID(udwSystemBitRate, kD),
    QV_VID(udwVideoPID, kD),
    QV_VID(udwAudio1PID, kD),
    QV_VID(udwAudio2PID, kD),
    QV_VID(udwCCPID, kD),
    QV_VID(udwPMTPID, kD),
    QV_VID(udwD1PID, kD),
    QV_VID(udwD2PID, kD),
    QV_VID(udwD3PID, kD),
    QV_VID(udwPESLength, kD),
    QV_VID(udwPATCycle, kD),
    QV_VID(isCopyright, kD),
    QV_VID(isOriginalOrCopy, kD),
    QV_VID(udwPCRInit, kD),
    QV_VID(udwAudioDTSInit, kD),
    QV_VID_ARRAY(wReserved2, kD),
};

#define QV_METHOD(path, name, form) QV_INI_KEY(SqvREncMethod, "RT Encode Method", path, name, form)
constexpr Key kMethodKeys[] = {
    QV_METHOD(fudwMethod, "TCControl", kU),         QV_METHOD(fuwTcMode, "TCModeDrop", kU),
    QV_METHOD(tcStart.bHour, "Start.Hour", kD),     QV_METHOD(tcStart.bMinute, "Start.Minute", kD),
    QV_METHOD(tcStart.bSecond, "Start.Second", kD), QV_METHOD(tcStart.bFrame, "Start.Frame", kD),
    QV_METHOD(wStartSample, "Start.Sample", kD),    QV_METHOD(tcEnd.bHour, "Stop.Hour", kD),
    QV_METHOD(tcEnd.bMinute, "Stop.Minute", kD),    QV_METHOD(tcEnd.bSecond, "Stop.Second", kD),
    QV_METHOD(tcEnd.bFrame, "Stop.Frame", kD),
};

constexpr const char* kOutputSection = "Output File";
constexpr const char* kEntrySection = "IFrameIns";
constexpr size_t kPathSize = 260;

std::string KeyName(const Key& key, size_t index) {
  if (key.count == 1) return key.name;
  char name[64];
  std::snprintf(name, sizeof(name), key.name, static_cast<int>(index));
  return name;
}

/// The field as a 32-bit word: sign-extended from a signed field, zero-extended from an unsigned one.
uint32_t LoadField(const uint8_t* at, size_t width, bool isSigned) {
  switch (width) {
    case 1: {
      uint8_t v;
      std::memcpy(&v, at, 1);
      return isSigned ? static_cast<uint32_t>(static_cast<int8_t>(v)) : v;
    }
    case 2: {
      uint16_t v;
      std::memcpy(&v, at, 2);
      return isSigned ? static_cast<uint32_t>(static_cast<int16_t>(v)) : v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, at, 4);
      return v;
    }
  }
}

/// Stores the low bits of `value` that the field has room for.
void StoreField(uint8_t* at, size_t width, uint32_t value) {
  if (width == 1) {
    const auto v = static_cast<uint8_t>(value);
    std::memcpy(at, &v, 1);
  } else if (width == 2) {
    const auto v = static_cast<uint16_t>(value);
    std::memcpy(at, &v, 2);
  } else {
    std::memcpy(at, &value, 4);
  }
}

std::string TextOf(const uint8_t* at, size_t size) {
  const char* text = reinterpret_cast<const char*>(at);
  return std::string(text, strnlen(text, size));
}

bool HasLineBreak(std::string_view text) { return text.find_first_of("\r\n") != std::string_view::npos; }

void AppendLine(std::string* out, const char* key, const char* format, uint32_t value) {
  char line[128];
  std::snprintf(line, sizeof(line), format, key, value);
  *out += line;
}

void AppendKeys(std::string* out, const uint8_t* record, std::span<const Key> keys) {
  const char* section = nullptr;
  for (const Key& key : keys) {
    if (!section || std::strcmp(section, key.section) != 0) {
      section = key.section;
      *out += "[" + std::string(section) + "]\n";
    }
    for (size_t i = 0; i < key.count; ++i) {
      const std::string name = KeyName(key, i);
      const uint8_t* at = record + key.offset + i * key.width;
      if (key.form == Form::kS) {
        *out += name + "=" + TextOf(at, key.width) + "\n";
        continue;
      }
      const uint32_t value = LoadField(at, key.width, key.isSigned);
      switch (key.form) {
        case Form::kD: {
          char line[128];
          std::snprintf(line, sizeof(line), "%s=%d\n", name.c_str(), static_cast<int32_t>(value));
          *out += line;
          break;
        }
        case Form::kU:
          AppendLine(out, name.c_str(), "%s=%u\n", value);
          break;
        case Form::kH:
          AppendLine(out, name.c_str(), "%s=0x%08X\n", value);
          break;
        case Form::kS:
          break;
      }
    }
  }
}

void ReadKeys(const ProfileFile& ini, uint8_t* record, std::span<const Key> keys) {
  for (const Key& key : keys) {
    for (size_t i = 0; i < key.count; ++i) {
      const std::string name = KeyName(key, i);
      uint8_t* at = record + key.offset + i * key.width;
      if (key.form == Form::kS) {
        char text[kPathSize] = {};
        ini.GetString(key.section, name.c_str(), "", text, sizeof(text));
        std::memset(at, 0, key.width);
        std::memcpy(at, text, std::min(std::strlen(text), key.width - 1));
        continue;
      }
      StoreField(at, key.width, ini.GetInt(key.section, name.c_str(), key.def));
    }
  }
}

/// Appends `text` to the file by replacing the file whole: a reader, and the file after a failed write (a full
/// disk), shows the old content or the new one, never a section cut in the middle of a key.
bool AppendToFile(const char* path, const std::string& text) {
  const std::string native = qv::sys::ProfilePath(path);
  if (native.empty()) return false;
  std::string content;
  if (const int err = qv::sys::ReadWholeFile(native, &content); err != 0 && err != ENOENT) return false;
  content += text;
  return qv::sys::ReplaceFileAtomically(native, content, 0666, true) == 0;
}

/// A text that a 260-byte path buffer of the reader holds whole: at most 259 characters, no line break (which
/// would start a line of its own).
bool FitsPathBuffer(std::string_view text) { return text.size() < kPathSize && !HasLineBreak(text); }

void ReadText(const ProfileFile& ini, const char* section, const char* key, char* out) {
  if (!out) return;
  char text[kPathSize] = {};
  ini.GetString(section, key, "", text, sizeof(text));
  std::memcpy(out, text, sizeof(text));
}

std::array<SqvTimeCode, kIniEntryStoreSize>& EntryStore() {
  static std::array<SqvTimeCode, kIniEntryStoreSize> store{};
  return store;
}

// A time code as one decimal number: hh mm ss ff, two digits each.
uint32_t TimeCodeNumber(const SqvTimeCode& tc) {
  return tc.bHour * 1000000u + tc.bMinute * 10000u + tc.bSecond * 100u + tc.bFrame;
}

SqvTimeCode TimeCodeOfNumber(uint32_t v) {
  return SqvTimeCode{static_cast<uint8_t>(v / 1000000), static_cast<uint8_t>(v % 1000000 / 10000),
                     static_cast<uint8_t>(v % 10000 / 100), static_cast<uint8_t>(v % 100)};
}

void AppendEntries(std::string* out, const SqvEncParam& param) {
  const std::span<const SqvTimeCode> entries = qvEntryPointsOf(param);
  // The count says how many entries follow: those the list holds when it has some.
  const int32_t count = param.wNumData > 0 ? static_cast<int32_t>(entries.size()) : param.wNumData;
  char line[64];
  *out += "[" + std::string(kEntrySection) + "]\n";
  std::snprintf(line, sizeof(line), "wNumData=%d\n", count);
  *out += line;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::snprintf(line, sizeof(line), "ptcIns[%zu]=%u\n", i, TimeCodeNumber(entries[i]));
    *out += line;
  }
}

void ReadEntries(const ProfileFile& ini, SqvEncParam* param) {
  const auto count = static_cast<int32_t>(ini.GetInt(kEntrySection, "wNumData", 0));
  if (count <= 0) {
    // No entries: the count stays 0 or below in the 16-bit field, never wraps into a positive one.
    param->wNumData = static_cast<int16_t>(std::max<int32_t>(count, INT16_MIN));
    return;
  }
  int32_t kept = count;
  if (count > kIniEntryStoreSize) {
    char line[128];
    std::snprintf(line, sizeof(line), "! Warning : Adjust entry point number %d -> %d (qvGetParamFromIni)\n", count,
                  kIniEntryStoreSize);
    qv::sys::OutputDebugStringA(line);
    kept = kIniEntryStoreSize;
  }
  auto& store = EntryStore();
  for (int32_t i = 0; i < kept; ++i) {
    char key[32];
    std::snprintf(key, sizeof(key), "ptcIns[%d]", i);
    store[i] = TimeCodeOfNumber(ini.GetInt(kEntrySection, key, 0));
  }
  param->wNumData = static_cast<int16_t>(kept);
  param->ptcIns = qvRegisterEntryPoints(store.data(), store.size());
}

}  // namespace

int32_t InitIniFile(const char* path) {
  if (!path) return kQvUiErrIniBadArgument;
  std::error_code ec;
  std::filesystem::remove(qv::sys::ProfilePath(path), ec);
  return kQvUiOk;
}

int32_t SetOutputFileToIni(const char* path, uint32_t outFormat, const char* video, const char* audio,
                           const char* vob) {
  if (!path) return kQvUiErrIniBadArgument;
  const std::string vobText = vob ? vob : "", videoText = video ? video : "", audioText = audio ? audio : "";
  if (HasLineBreak(vobText) || HasLineBreak(videoText) || HasLineBreak(audioText)) return kQvUiErrIniLineBreak;
  // A longer path would read back cut, as a different file.
  if (!FitsPathBuffer(vobText) || !FitsPathBuffer(videoText) || !FitsPathBuffer(audioText)) {
    return kQvUiErrOutputFileIniOpen;
  }
  std::string out = "[" + std::string(kOutputSection) + "]\n";
  AppendLine(&out, "fuwOutFormat", "%s=0x%08X\n", outFormat);
  out += "vob=" + vobText + "\nvideo=" + videoText + "\naudio=" + audioText + "\n";
  return AppendToFile(path, out) ? int32_t{kQvUiOk} : kQvUiErrOutputFileIniOpen;
}

int32_t SetREncMethodToIni(const char* path, const SqvREncMethod& method) {
  if (!path) return kQvUiErrIniBadArgument;
  std::string out;
  AppendKeys(&out, reinterpret_cast<const uint8_t*>(&method), kMethodKeys);
  return AppendToFile(path, out) ? int32_t{kQvUiOk} : kQvUiErrREncMethodIniOpen;
}

int32_t SetParamToIni(const char* path, const SqvAllParam& param) {
  if (!path) return kQvUiErrIniBadArgument;
  const std::string tmpDir =
      TextOf(reinterpret_cast<const uint8_t*>(param.system.szTmpDir), sizeof(param.system.szTmpDir));
  if (HasLineBreak(tmpDir)) return kQvUiErrIniLineBreak;
  if (!FitsPathBuffer(tmpDir)) return kQvUiErrParamIniOpen;  // a buffer without its terminator
  std::string out;
  AppendKeys(&out, reinterpret_cast<const uint8_t*>(&param), kParamKeys);
  AppendEntries(&out, param.defEnc);
  return AppendToFile(path, out) ? int32_t{kQvUiOk} : kQvUiErrParamIniOpen;
}

int32_t GetOutputFileFromIni(const char* path, uint32_t* outFormat, char* video, char* audio, char* vob) {
  if (!path) return kQvUiErrIniBadArgument;
  const ProfileFile ini(path);
  if (!ini.Exists()) return kQvUiErrOutputFileIniRead;
  if (outFormat) *outFormat = ini.GetInt(kOutputSection, "fuwOutFormat", 0);
  ReadText(ini, kOutputSection, "video", video);
  ReadText(ini, kOutputSection, "audio", audio);
  ReadText(ini, kOutputSection, "vob", vob);
  return kQvUiOk;
}

int32_t GetREncMethodFromIni(const char* path, SqvREncMethod* method) {
  if (!path || !method) return kQvUiErrIniBadArgument;
  const ProfileFile ini(path);
  if (!ini.Exists()) return kQvUiErrREncMethodIniRead;
  SqvREncMethod read = *method;
  ReadKeys(ini, reinterpret_cast<uint8_t*>(&read), kMethodKeys);
  *method = read;
  return kQvUiOk;
}

int32_t GetParamFromIni(const char* path, SqvAllParam* param) {
  if (!path || !param) return kQvUiErrIniBadArgument;
  const ProfileFile ini(path);
  if (!ini.Exists()) return kQvUiErrParamIniRead;
  SqvAllParam read;
  std::memcpy(&read, param, sizeof(read));
  ReadKeys(ini, reinterpret_cast<uint8_t*>(&read), kParamKeys);
  if (read.system.szTmpDir[0] == '\0') ReadText(ini, "SqvSystemParam", "qvTmpDir", read.system.szTmpDir);
  ReadEntries(ini, &read.defEnc);
  std::memcpy(param, &read, sizeof(read));
  return kQvUiOk;
}

std::span<const SqvTimeCode> IniEntryStore() { return EntryStore(); }

}  // namespace qv::settings
