#pragma once
// The view of MPEG Audio Parameters: three tabs laid over one area, Default, OK and Cancel.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/MpegAudioDialogModel.h"

namespace qv::settings {

class MpegAudioDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit MpegAudioDialogView(MpegAudioDialogModel& model, QWidget* parent = nullptr);
};

}  // namespace qv::settings
