#pragma once
// The view of the About box: the frame with the model text and the version, the product picture under it with
// its OK button, or, for the boards without the picture, the frame alone with the OK button beside it.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/AboutDialogModel.h"

class QVBoxLayout;

namespace qv::settings {

class AboutDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit AboutDialogView(AboutDialogModel& model, QWidget* parent = nullptr);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  AboutDialogModel* m_model;
  QVBoxLayout* m_layout;
};

}  // namespace qv::settings
