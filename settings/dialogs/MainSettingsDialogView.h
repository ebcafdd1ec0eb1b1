#pragma once
// The view of the main settings dialog: the Video, Audio and (program streams) System groups under one tab bar,
// the estimated-size panel beside them, Version..., OK and Cancel.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/MainSettingsDialogModel.h"

namespace qv::settings {

class MainSettingsDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit MainSettingsDialogView(MainSettingsDialogModel& model, QWidget* parent = nullptr);
};

}  // namespace qv::settings
