#pragma once
// The view of Setting Entry Points: the list with its count, the value edit with its spin and Set..., the list
// operations, and OK and Cancel, each bound to the model by control id.

#include "platform/ui/ModelDialog.h"
#include "settings/dialogs/EntryPointDialogModel.h"

class CTimeCodeEdit;

namespace qv::settings {

class DragDropList;

class EntryPointDialogView : public ui::ModelDialog {
 public:
  /// `model` is borrowed and must outlive the view.
  explicit EntryPointDialogView(EntryPointDialogModel& model, QWidget* parent = nullptr);

  /// For tests and screenshots: the controls that keep their own models.
  [[nodiscard]] CTimeCodeEdit* ValueEdit() const { return m_value; }
  [[nodiscard]] DragDropList* List() const { return m_list; }

 private:
  CTimeCodeEdit* m_value;
  DragDropList* m_list;
};

}  // namespace qv::settings
