#pragma once
// The About box (dialog 100): a view of CAboutDlg.

#include <QDialog>

#include "controller/CAboutDlg.h"

namespace qv::controller {

class AboutView : public QDialog {
  Q_OBJECT

 public:
  /// Fills the model (CAboutDlg::OnInitDialog) and shows its texts.
  AboutView(CAboutDlg& model, QWidget* parent);
};

}  // namespace qv::controller
