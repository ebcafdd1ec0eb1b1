#pragma once
// The time-code edit control: a QLineEdit that shows a TimeCodeEditModel and hands it every key, character, wheel
// turn, click and drop. It takes text only through the model, so it never holds a time code the rules refuse.
// A press and a move by the drag distance drag its whole text away as plain text; plain text dropped on it is
// taken when it is a valid time code.

#include <QLineEdit>
#include <memory>

#include "platform/ui/DragDrop.h"
#include "settings/timecode/TimeCodeEditModel.h"

class CTimeCodeEdit : public QLineEdit {
 public:
  /// `model` is borrowed and must outlive the control; it is usually a member of the dialog's model.
  explicit CTimeCodeEdit(qv::timecode::TimeCodeEditModel& model, QWidget* parent = nullptr);
  ~CTimeCodeEdit() override;

  /// Replaces the drag source (tests script one; by default a QDrag from this control).
  void SetDragSource(qv::ui::DragSource* source) { m_drag = source; }
  /// The spin arrows beside the control call this.
  void Step(int direction);

  /// Shows the model's text and selection again.
  void Refresh();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void inputMethodEvent(QInputMethodEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  qv::timecode::TimeCodeEditModel* m_model;
  std::unique_ptr<qv::ui::DragSource> m_ownDrag;
  qv::ui::DragSource* m_drag;
  QPoint m_pressAt;
  bool m_pressed = false;
};
