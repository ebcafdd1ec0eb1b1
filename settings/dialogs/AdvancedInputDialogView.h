#pragma once
// The view of Advanced Input: the video input choice, setup level and video type, and the audio input choice.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/AdvancedInputDialogModel.h"

namespace qv::settings {

class AdvancedInputDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit AdvancedInputDialogView(AdvancedInputDialogModel& model, QWidget* parent = nullptr);
};

}  // namespace qv::settings
