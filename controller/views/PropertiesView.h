#pragma once
// The Properties dialog's view.

#include "controller/CPropertiesDlg.h"
#include "platform/ui/ModelDialog.h"

class QComboBox;

namespace qv::controller {

class PropertiesView : public ui::ModelDialog {
 public:
  PropertiesView(CPropertiesDlg& model, QWidget* parent);

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  /// The combo box's text as the model holds it (the shared binding shows only its selection).
  void ShowExtension();

  CPropertiesDlg& m_model;
  QComboBox* m_extension;
};

}  // namespace qv::controller
