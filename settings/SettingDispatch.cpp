#include "settings/SettingDispatch.h"

#include <cstring>

#include "settings/ModelTable.h"

namespace qv::settings {
namespace {

SettingContext ContextOf(const LibraryState& state, const SettingCall& call) {
  SettingContext context;
  context.modelIndex = state.ModelIndex();
  context.modelText = state.ModelText().data();
  context.hardwareGeneration = state.HardwareGeneration();
  context.outputKind = call.outputKind;
  context.tcMode = call.tcMode;
  context.vtrControl = state.VtrControl();
  context.live = call.modeCode == kQvUiModeLive;
  const uint32_t model = state.ModelIndex();
  context.autoDeemphasisModel = model == 3 || model == 4 || model == 8 || model == 9;
  context.audioFormat = state.AudioFormat();
  context.deck = &state.Deck();
  return context;
}

}  // namespace

std::optional<DialogId> SettingDialogFor(uint32_t modeCode, uint32_t page) {
  if (IsPlugInMode(modeCode)) return DialogId::kMain;
  switch (page) {
    case kQvUiPageAdvancedInput:
      return DialogId::kAdvancedInput;
    case kQvUiPageSystemTs:
      return DialogId::kSystemTs;
    case kQvUiPageSystemPs:
      return DialogId::kSystemPs;
    case kQvUiPageAdvancedVideo:
      return DialogId::kAdvancedVideo;
    case kQvUiPageDolbyDigital:
      return DialogId::kDolbyDigital;
    case kQvUiPageMpegAudio:
      return DialogId::kMpegAudio;
    default:
      return std::nullopt;
  }
}

bool EditsIoParam(DialogId id) {
  return id == DialogId::kMain || id == DialogId::kAdvancedInput || id == DialogId::kSystemTs ||
         id == DialogId::kSystemPs;
}

bool EditsAvParam(DialogId id) {
  return id == DialogId::kMain || id == DialogId::kAdvancedVideo || id == DialogId::kDolbyDigital ||
         id == DialogId::kMpegAudio;
}

uint16_t RunSetting(LibraryState& state, DialogHost& host, const SettingCall& call) {
  if (!call.request || !call.in || !call.out || !call.result) return kQvUiBadArgument;
  const std::optional<DialogId> id = SettingDialogFor(call.modeCode, call.request->dwPage);
  if (!id) return kQvUiOk;

  SettingsDialog& dialog = state.Dialog(*id);
  dialog.request = *call.request;
  if (EditsIoParam(*id)) dialog.ioParam = call.in->IoParam;
  if (EditsAvParam(*id)) dialog.avParam = call.in->avParam;
  dialog.context = ContextOf(state, call);

  switch (host.RunSettings(dialog)) {
    case DialogResult::kNotBuilt:
      // A caller that reads only the result record takes this for a Cancel, never for an OK.
      call.result->isCancelled = 1;
      return kQvUiNotAvailable;
    case DialogResult::kCancel:
      call.result->isCancelled = 1;
      break;
    case DialogResult::kOk:
      if (*id == DialogId::kMain) {
        call.in->IoParam = dialog.ioParam;
        call.in->avParam = dialog.avParam;
        // memmove: the caller may pass one record as input and output.
        std::memmove(call.out, call.in, sizeof(SqvUiParam));
      } else {
        std::memmove(call.out, call.in, sizeof(SqvUiParam));
        if (EditsIoParam(*id)) call.out->IoParam = dialog.ioParam;
        if (EditsAvParam(*id)) call.out->avParam = dialog.avParam;
      }
      call.result->isCancelled = 0;
      break;
  }
  call.result->dwPosX = dialog.posX;
  call.result->dwPosY = dialog.posY;
  return kQvUiOk;
}

}  // namespace qv::settings
