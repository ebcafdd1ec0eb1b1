// The settings library's exports: argument checks and one call of the operation behind each. No exception leaves
// the library.
#include "QvMpgUI.h"

#include <algorithm>
#include <cstring>

#include "settings/Conversion.h"
#include "settings/DialogHost.h"
#include "settings/LibraryState.h"
#include "settings/MessageTable.h"
#include "settings/ParamIniFile.h"
#include "settings/ProjectHeader.h"
#include "settings/SettingDispatch.h"
#include "settings/SettingsProfile.h"

using namespace qv::settings;

namespace {

/// Runs an export's body; a failure inside (an allocation, say) becomes `failure`.
template <typename Result, typename Body>
Result Guarded(Result failure, Body body) {
  try {
    return body();
  } catch (...) {
    return failure;
  }
}

LibraryState& State() { return LibraryState::Process(); }

}  // namespace

extern "C" {

uint16_t qvUiInitialize(SqvUiInit* pInit, uint32_t* phUI) {
  if (!pInit || !phUI) return kQvUiBadArgument;
  *phUI = State().Initialize(*pInit);
  return kQvUiOk;
}

uint16_t qvUiExit(uint32_t) { return kQvUiOk; }

uint16_t qvUiSetting(void*, uint32_t hUI, SqvUiCustom* pCustom, uint16_t wOutputKind, SqvUiParam* pIn,
                     SqvUiParam* pOut, SqvUiResult* pResult, uint16_t tcMode) {
  return Guarded<uint16_t>(kQvUiNotAvailable, [&] {
    const SettingCall call{hUI, pCustom, wOutputKind, pIn, pOut, pResult, tcMode};
    return RunSetting(State(), CurrentDialogHost(), call);
  });
}

uint16_t qvUiConvert(void*, uint32_t hUI, SqvUiClientParam* pClient, SqvUiParam* pParam, SqvAllParam* pAllParam) {
  if (!pClient || !pParam || !pAllParam) return kQvUiBadArgument;
  return Guarded<uint16_t>(kQvUiNotAvailable, [&] {
    const ConversionContext context{hUI, State().ModelIndex(), State().HardwareGeneration()};
    // Into a scratch record: a failure inside leaves the caller's record as it was rather than half filled.
    SqvAllParam converted;
    ConvertToAllParam(context, *pClient, *pParam, &converted);
    std::memcpy(pAllParam, &converted, sizeof(converted));
    return kQvUiOk;
  });
}

uint16_t qvUiGetMes(uintptr_t, uint32_t udwBase, uint32_t udwIndex, char* szText) {
  const auto text = FindMessage(udwBase + udwIndex);
  if (!text) return kQvUiNoMessage;
  if (!szText) return kQvUiBadArgument;
  // At most kQvUiMessageBufferSize bytes: the longest text and its terminator.
  std::memcpy(szText, text->data(), text->size());
  szText[text->size()] = '\0';
  return kQvUiOk;
}

uint16_t qvUiTCSetting(void*, uint16_t wPurpose, uint16_t tcMode, uint32_t isVtrControl, SqvTimeCode* pTimeCode,
                       uint32_t* pisCancelled) {
  if (!pTimeCode || !pisCancelled) return kQvUiBadArgument;
  return Guarded<uint16_t>(kQvUiNotAvailable, [&]() -> uint16_t {
    TimeCodeDialog& dialog = State().TimeCode();
    dialog.purpose = wPurpose;
    dialog.tcMode = tcMode;
    dialog.vtrControl = isVtrControl;
    dialog.deck = &State().Deck();
    switch (CurrentDialogHost().RunTimeCode(dialog)) {
      case DialogResult::kOk:
        *pTimeCode = dialog.timeCode;
        *pisCancelled = 0;
        return kQvUiOk;
      case DialogResult::kCancel:
        *pisCancelled = 1;
        return kQvUiOk;
      case DialogResult::kNotBuilt:
        break;
    }
    // A caller that reads only the cancel flag takes this for a Cancel.
    *pisCancelled = 1;
    return kQvUiNotAvailable;
  });
}

void* qvUiGetParentH(void) { return CurrentDialogHost().MainWindow(); }

void qvUiGetIniPara(const char* szSection, const char* szKey, const char* szDefault, uint32_t len,
                    char* szBuffer) {
  Guarded<int>(0, [&] {
    GetIniPara(szSection, szKey, szDefault, len, szBuffer);
    return 0;
  });
}

int32_t qvUiPutIniPara(const char* szSection, const char* szKey, const char*, const char* szValue) {
  return Guarded<int32_t>(0, [&] { return PutIniPara(szSection, szKey, szValue) ? 1 : 0; });
}

uint16_t qvUiModeChange(SqvUiInit* pInit) {
  if (!pInit) return kQvUiBadArgument;
  State().ModeChange(*pInit);
  return kQvUiOk;
}

void qvUiVtrCallBackSetup(QvUiVtrSeekCallBack seek, QvUiVtrGetTcCallBack getTc, QvUiVtrGetStatusCallBack getStatus,
                          QvUiVtrGetTapeCallBack getTape, QvUiVtrGetLastMciErrorCallBack getLastMciError) {
  State().Deck().Set(SqvUiVtrCallBack{seek, getTc, getStatus, getTape, getLastMciError});
}

uint16_t SetEntryPoint(SqvUiEntryRecord* pEntry, uint32_t isVtrControl, uint16_t tcMode, QvUiVtrSeekCallBack seek) {
  if (tcMode > kQvUiTcPal) return tcMode;
  if (!pEntry || !pEntry->ptcIns) return kQvUiBadArgument;
  return Guarded<uint16_t>(kQvUiNotAvailable, [&]() -> uint16_t {
    EntryPointDialog& dialog = State().EntryPoints();
    dialog.tcMode = tcMode;
    dialog.vtrControl = isVtrControl;
    dialog.deck = State().Deck().WithSeek(seek);
    const size_t count = std::min<size_t>(pEntry->wNumData, kQvMaxEntryPoints);
    dialog.entries.assign(pEntry->ptcIns, pEntry->ptcIns + count);
    switch (CurrentDialogHost().RunEntryPoints(dialog)) {
      case DialogResult::kOk: {
        // The caller's list has room for 256 entries, never more.
        const size_t edited = std::min<size_t>(dialog.entries.size(), kQvMaxEntryPoints);
        std::copy_n(dialog.entries.begin(), edited, pEntry->ptcIns);
        pEntry->wNumData = static_cast<uint16_t>(edited);
        return kQvUiEntryPointOk;
      }
      case DialogResult::kCancel:
        return kQvUiEntryPointCancel;
      case DialogResult::kNotBuilt:
        break;
    }
    return kQvUiNotAvailable;
  });
}

uint16_t qvUiReadVelFile(const char* szPath, void* pImage) {
  if (!pImage) return kQvUiBadArgument;
  return Guarded<uint16_t>(kQvUiCannotOpen,
                           [&] { return ReadProjectHeader(szPath, static_cast<uint8_t*>(pImage)); });
}

uint16_t qvUiAudioFormatSet(void*, uint32_t, uint16_t fuwAudioFormat) {
  State().SetAudioFormat(fuwAudioFormat);
  return kQvUiOk;
}

int32_t qvInitIniFile(const char* szPath) {
  // A failure here leaves the old file for the writers to append to: as bad as one they cannot open.
  return Guarded<int32_t>(kQvUiErrParamIniOpen, [&] { return InitIniFile(szPath); });
}

int32_t qvSetOutputFileToIni(const char* szPath, uint32_t fuwOutFormat, const char* szVideo, const char* szAudio,
                             const char* szVob) {
  return Guarded<int32_t>(kQvUiErrOutputFileIniOpen,
                          [&] { return SetOutputFileToIni(szPath, fuwOutFormat, szVideo, szAudio, szVob); });
}

int32_t qvSetREncMethodToIni(const char* szPath, SqvREncMethod* pMethod) {
  if (!pMethod) return kQvUiErrIniBadArgument;
  return Guarded<int32_t>(kQvUiErrREncMethodIniOpen, [&] { return SetREncMethodToIni(szPath, *pMethod); });
}

int32_t qvSetParamToIni(const char* szPath, SqvAllParam* pParam) {
  if (!pParam) return kQvUiErrIniBadArgument;
  return Guarded<int32_t>(kQvUiErrParamIniOpen, [&] { return SetParamToIni(szPath, *pParam); });
}

int32_t qvGetOutputFileFromIni(const char* szPath, uint32_t* pfuwOutFormat, char* szVideo, char* szAudio,
                               char* szVob) {
  return Guarded<int32_t>(kQvUiErrOutputFileIniRead,
                          [&] { return GetOutputFileFromIni(szPath, pfuwOutFormat, szVideo, szAudio, szVob); });
}

int32_t qvGetREncMethodFromIni(const char* szPath, SqvREncMethod* pMethod) {
  return Guarded<int32_t>(kQvUiErrREncMethodIniRead, [&] { return GetREncMethodFromIni(szPath, pMethod); });
}

int32_t qvGetParamFromIni(const char* szPath, SqvAllParam* pParam) {
  return Guarded<int32_t>(kQvUiErrParamIniRead, [&] { return GetParamFromIni(szPath, pParam); });
}

}  // extern "C"
