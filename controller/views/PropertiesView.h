#pragma once
// The Properties dialog (dialog 148): a view of CPropertiesDlg. The controls take the model's fields when the
// dialog opens and give them back when it closes.

#include <QDialog>

#include "controller/CPropertiesDlg.h"
#include "controller/MessageBoxes.h"

class QCheckBox;
class QComboBox;
class QRadioButton;

namespace qv::controller {

class PropertiesView : public QDialog {
  Q_OBJECT

 public:
  PropertiesView(CPropertiesDlg& model, MessageBoxes& boxes, QWidget* parent);

  /// Saves the controls into the model's fields (the dialog's destruction, which follows OK and Cancel alike).
  void SaveControls();

 protected:
  void done(int result) override;

 private:
  void OnEditExtension(const QString& text);

  CPropertiesDlg& m_model;
  MessageBoxes& m_boxes;
  QComboBox* m_batchFolder;
  QComboBox* m_actionMode;
  QComboBox* m_extension;
  QCheckBox* m_vtr;
  QCheckBox* m_split;
  QRadioButton* m_ntsc;
  QRadioButton* m_pal;
  QCheckBox* m_ac3;
  QCheckBox* m_info;
};

}  // namespace qv::controller
