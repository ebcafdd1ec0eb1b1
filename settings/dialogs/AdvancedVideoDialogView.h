#pragma once
// The view of Advanced Video: the time-code generation group with the start time code, its spin and Set..., the
// filter and start-line choices and check boxes, the splicing, aspect and entry-point groups, Default, OK and
// Cancel.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/AdvancedVideoDialogModel.h"

class CTimeCodeEdit;

namespace qv::settings {

class AdvancedVideoDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit AdvancedVideoDialogView(AdvancedVideoDialogModel& model, QWidget* parent = nullptr);

  [[nodiscard]] CTimeCodeEdit* StartTimeCodeEdit() const { return m_start; }

 private:
  CTimeCodeEdit* m_start;
};

}  // namespace qv::settings
