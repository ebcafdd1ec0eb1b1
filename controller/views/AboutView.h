#pragma once
// The About box's view.

#include "controller/CAboutDlg.h"
#include "platform/ui/ModelDialog.h"

namespace qv::controller {

class AboutView : public ui::ModelDialog {
 public:
  AboutView(CAboutDlg& model, QWidget* parent);
};

}  // namespace qv::controller
