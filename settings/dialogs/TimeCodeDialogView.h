#pragma once
// The view of Set Time-Code: the value edit with its spin, the history, Get Current T-C, OK and Cancel.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/TimeCodeDialogModel.h"

class CTimeCodeEdit;

namespace qv::settings {

class TimeCodeDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit TimeCodeDialogView(TimeCodeDialogModel& model, QWidget* parent = nullptr);

  [[nodiscard]] CTimeCodeEdit* ValueEdit() const { return m_value; }

 private:
  CTimeCodeEdit* m_value;
};

}  // namespace qv::settings
