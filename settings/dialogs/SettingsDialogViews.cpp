/*
 * Runs one settings dialog from start to end: the dialog id picks a model and its view, and
 * RunPlacedView places the view, runs it and brings back position and result.
 */
#include "settings/dialogs/SettingsDialogViews.h"

#include "settings/dialogs/DolbyDigitalDialogView.h"
#include "settings/dialogs/MainSettingsDialogView.h"
#include "settings/dialogs/MpegAudioDialogView.h"

namespace qv::settings {
namespace {

DialogResult RunPlacedView(ui::ModelDialog& view, SettingsDialog& dialog) {
  view.SetPlacement(dialog.request.dwPosition, dialog.request.dwHorizon, dialog.request.dwVertical);
  const int result = view.Run();
  // The closing position is stored after Cancel as well as after OK.
  dialog.posX = view.ReportedPlacement().x;
  dialog.posY = view.ReportedPlacement().y;
  return result == ui::kEndOk ? DialogResult::kOk : DialogResult::kCancel;
}

}  // namespace

DialogResult ShowSettingsDialog(SettingsDialog& dialog, ui::UiServices services, DialogHost& nested) {
  switch (dialog.id) {
    case DialogId::kMain: {
      // The view borrows the model, so the model is declared first and destroyed last. The other
      // cases keep the same order.
      MainSettingsDialogModel model(dialog, services, nested);
      MainSettingsDialogView view(model);
      return RunPlacedView(view, dialog);
    }
    case DialogId::kDolbyDigital: {
      DolbyDigitalDialogModel model(dialog, services);
      DolbyDigitalDialogView view(model);
      return RunPlacedView(view, dialog);
    }
    case DialogId::kMpegAudio: {
      MpegAudioDialogModel model(dialog, services);
      MpegAudioDialogView view(model);
      return RunPlacedView(view, dialog);
    }
    default:
      return DialogResult::kNotBuilt;
  }
}

}  // namespace qv::settings
