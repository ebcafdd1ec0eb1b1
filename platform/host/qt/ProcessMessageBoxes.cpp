// The host process's boxes through platform/ui: the test console's while it runs (asked at each box, since the
// console may start after a plug-in was loaded), else Qt's.

#include "platform/host/MessageBox.h"
#include "platform/ui/TestConsole.h"

namespace qv::host {
namespace {

ui::MessageIcon Icon(uint32_t type) {
  switch (type & MB_ICONMASK) {
    case MB_ICONERROR: return ui::MessageIcon::kError;
    case MB_ICONQUESTION: return ui::MessageIcon::kQuestion;
    case MB_ICONWARNING: return ui::MessageIcon::kWarning;
    case MB_ICONINFORMATION: return ui::MessageIcon::kInformation;
    default: return ui::MessageIcon::kNone;
  }
}

ui::MessageButtons Buttons(uint32_t type) {
  switch (type & MB_TYPEMASK) {
    case MB_YESNO: return ui::MessageButtons::kYesNo;
    case MB_YESNOCANCEL: return ui::MessageButtons::kYesNoCancel;
    default: return ui::MessageButtons::kOk;
  }
}

int Id(ui::MessageAnswer answer) {
  switch (answer) {
    case ui::MessageAnswer::kYes: return IDYES;
    case ui::MessageAnswer::kNo: return IDNO;
    case ui::MessageAnswer::kCancel: return IDCANCEL;
    default: return IDOK;
  }
}

class QtProcessBoxes final : public MessageBoxes {
 public:
  int Show(const MessageBoxRequest& r) override {
    return Id(ui::ProcessUiServices().messages.Show(
        {r.caption, r.text, Icon(r.type), Buttons(r.type), r.textNumber, r.captionNumber}));
  }
};

}  // namespace

MessageBoxes& ProcessMessageBoxes() {
  static QtProcessBoxes boxes;
  return boxes;
}

}  // namespace qv::host
