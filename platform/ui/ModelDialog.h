#pragma once
// The view half of every dialog: a QDialog bound to a DialogModel. The view builds its widgets and binds each to
// a control id; from then on the model's state shows in the widgets and the user's actions reach the model's
// On... events. Enter and Escape (and the close box) go to the model's OnOk and OnCancel, which decide whether
// the dialog ends; the dialog closes when the model calls EndDialog.
//
// A bound widget without an object name gets "ctl<id>", so tests find it with findChild.

#include <QDialog>
#include <QHBoxLayout>
#include <map>

#include "platform/ui/DialogModel.h"
#include "platform/ui/Placement.h"

namespace qv::ui {

class ModelDialog : public QDialog {
 public:
  /// `model` is borrowed and must outlive the dialog.
  explicit ModelDialog(DialogModel& model, QWidget* parent = nullptr);
  ~ModelDialog() override;

  /// Binds a widget to control `id`. Edits (QLineEdit, which also report leaving them), labels, buttons (a push
  /// button runs OnOk for id 1, OnCancel for id 2, OnCommand otherwise), check boxes and radio buttons, list
  /// widgets, combo boxes, tab bars (items and selection), sliders (value and range) and progress bars (value and
  /// range, shown only) show and change the control's state; any other widget follows only its enabled and
  /// visible state.
  void Bind(int id, QWidget* widget);
  /// Follows only the enabled and visible state (a widget that keeps its contents with a model of its own).
  void BindState(int id, QWidget* widget);
  /// The row that ends a dialog: `leading` (if any) on the left, then OK (the default button) and Cancel on the
  /// right, bound to ids 1 and 2.
  QHBoxLayout* EndButtons(QWidget* leading = nullptr);

  /// Enter no longer presses OK (or any other button): it only ends the edit it was pressed in. OK is pressed by
  /// click or Space. Called once the buttons are built.
  void KeepOpenOnEnter();

  /// Sends OnInitDialog, shows every bound control's state, and runs the dialog modally; returns the model's
  /// result (kEndCancel when the dialog was closed some other way).
  int Run();

  /// Places the dialog by the caller's placement request before it shows; Position tells, after it closed, the
  /// position to report back (see Placement.h).
  void SetPlacement(uint32_t mode, int32_t horizon, int32_t vertical);
  [[nodiscard]] Point ReportedPlacement() const { return m_reported; }

  void accept() override;
  void reject() override;
  void done(int result) override;

 protected:
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  enum class Binding { kFull, kState };
  /// Sizes the dialog to its contents and puts it where the placement asks, once.
  void Place();
  void Refresh(int id);
  void RefreshWidget(int id, QWidget* widget, Binding binding);
  void Connect(int id, QWidget* widget);

  DialogModel* m_model;
  std::multimap<int, std::pair<QWidget*, Binding>> m_bindings;
  bool m_placed = false;
  uint32_t m_placeMode = 0xFFFFFFFF;  // none asked: where Qt puts it
  int32_t m_horizon = 0;
  int32_t m_vertical = 0;
  Point m_reported;
  bool m_enterCloses = true;
  uint32_t m_focusRequests = 0;  // the model's focus requests already carried out
};

}  // namespace qv::ui
