#pragma once
// The view of Dolby Digital Parameters: three tabs laid over one area, Default, OK and Cancel.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/DolbyDigitalDialogModel.h"

namespace qv::settings {

class DolbyDigitalDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit DolbyDigitalDialogView(DolbyDigitalDialogModel& model, QWidget* parent = nullptr);
};

}  // namespace qv::settings
