#pragma once
// The view of System Parameters for transport streams: the system bit rate with its automatic adjustment, the
// four PID edits with their hexadecimal labels, the audio selection, the PAT / PMT interval, OK and Cancel. Enter
// does not close it.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/TsSystemDialogModel.h"

namespace qv::settings {

class TsSystemDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit TsSystemDialogView(TsSystemDialogModel& model, QWidget* parent = nullptr);
};

}  // namespace qv::settings
