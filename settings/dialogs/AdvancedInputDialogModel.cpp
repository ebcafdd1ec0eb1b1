#include "settings/dialogs/AdvancedInputDialogModel.h"

namespace qv::settings {

AdvancedInputDialogModel::AdvancedInputDialogModel(SettingsDialog& dialog, ui::UiServices services)
    : m_dialog(&dialog) {
  (void)services;  // nothing here asks the user anything
}

bool AdvancedInputDialogModel::ComponentBoard() const {
  const uint32_t model = m_dialog->context.modelIndex;
  return model == 2 || model == 7;
}

bool AdvancedInputDialogModel::TypeBoard() const {
  const uint32_t model = m_dialog->context.modelIndex;
  return model == 3 || model == 8;
}

void AdvancedInputDialogModel::OnInitDialog() {
  const SqvUiIoParam& io = m_dialog->ioParam;
  const SettingContext& context = m_dialog->context;
  if (const auto caption = DialogCaption(DialogId::kAdvancedInput, m_dialog->request)) SetCaption(*caption);

  SetItems(kIdSetupLevel, {"7.5", "0"});
  SetSelection(kIdSetupLevel, {io.fuwInSetUp});
  SetItems(kIdVideoType, {"Beta", "MII"});
  SetSelection(kIdVideoType, {io.fuwInComponent});
  SetCheck(kIdBalance, io.isInAudioBalance == 1);
  SetCheck(kIdUnbalance, io.isInAudioBalance != 1);

  const bool pal = context.tcMode == kQvUiTcPal;
  const bool typeGeneration = context.hardwareGeneration >= 1;
  // A component board in PAL has neither a setup level nor a component type to choose.
  const bool typeShown = typeGeneration && ((ComponentBoard() && !pal) || TypeBoard());
  const bool setupShown = !(ComponentBoard() && pal);
  const bool audioShown = context.hardwareGeneration >= 3;
  for (const int id : {kIdInputFrame, kIdSVideo, kIdComponent}) Show(id, ComponentBoard());
  for (const int id : {kIdVideoTypeLabel, kIdVideoType}) Show(id, typeShown);
  for (const int id : {kIdSetupLevelLabel, kIdSetupLevel}) Show(id, setupShown);
  for (const int id : {kIdAudioFrame, kIdBalance, kIdUnbalance}) Show(id, audioShown);
  ChooseInput(io.isInSVideo == 1);
}

void AdvancedInputDialogModel::ChooseInput(bool sVideo) {
  SetCheck(kIdSVideo, sVideo);
  SetCheck(kIdComponent, !sVideo);
  // The component type means nothing for an S-Video input; only the boards with the choice switch it.
  const bool typeEnabled = !ComponentBoard() || !sVideo;
  Enable(kIdVideoTypeLabel, typeEnabled);
  Enable(kIdVideoType, typeEnabled);
}

void AdvancedInputDialogModel::OnCommand(int id) {
  switch (id) {
    case kIdSVideo:
    case kIdComponent:
      ChooseInput(id == kIdSVideo);
      break;
    case kIdBalance:
    case kIdUnbalance:
      CheckRadio({kIdBalance, kIdUnbalance}, id);
      break;
    default:
      break;
  }
}

void AdvancedInputDialogModel::OnOk() {
  SqvUiIoParam& io = m_dialog->ioParam;
  // A combo that opened on a value outside its list selects nothing; the field then keeps what it held.
  if (const int setup = Selected(kIdSetupLevel); setup >= 0) io.fuwInSetUp = static_cast<uint16_t>(setup);
  if (const int type = Selected(kIdVideoType); type >= 0) io.fuwInComponent = static_cast<uint16_t>(type);
  io.isInSVideo = Control(kIdSVideo).checked ? 1 : 0;
  io.isInAudioBalance = Control(kIdBalance).checked ? 1 : 0;
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
