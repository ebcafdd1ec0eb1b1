#pragma once
// The view of System Parameters for program streams: the system bit rate with its automatic adjustment, the
// stream ids, the hidden multiplex settings, OK and Cancel. Enter does not close it.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/PsSystemDialogModel.h"

namespace qv::settings {

class PsSystemDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit PsSystemDialogView(PsSystemDialogModel& model, QWidget* parent = nullptr);
};

}  // namespace qv::settings
