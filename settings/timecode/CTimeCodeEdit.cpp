/*
 * A line edit that passes keys, wheel, clicks and drops to a TimeCodeEditModel, which owns the
 * text and the selection. The model's observer calls Refresh, which copies both back into the
 * widget. Typing, paste, cut and undo are kept from QLineEdit, so that changes go through the
 * model's rules.
 */
#include "settings/timecode/CTimeCodeEdit.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QWheelEvent>

#include "platform/ui/QtDragSource.h"

using qv::timecode::EditKey;

namespace {

EditKey KeyOf(int key) {
  switch (key) {
    case Qt::Key_Home:
      return EditKey::kHome;
    case Qt::Key_End:
      return EditKey::kEnd;
    case Qt::Key_Left:
      return EditKey::kLeft;
    case Qt::Key_Right:
      return EditKey::kRight;
    case Qt::Key_Up:
      return EditKey::kUp;
    case Qt::Key_Down:
      return EditKey::kDown;
    case Qt::Key_Delete:
      return EditKey::kDelete;
    case Qt::Key_Backspace:
      return EditKey::kBackspace;
    case Qt::Key_Escape:
      return EditKey::kEscape;
    case Qt::Key_Insert:
      return EditKey::kInsert;
    default:
      return EditKey::kOther;
  }
}

// Evaluated anew for each drag event, so pressing or releasing Ctrl during a drag can change the
// action.
qv::ui::DropAction OfferedAction(const QDropEvent& event) {
  return qv::ui::DropActionFor(event.mimeData()->hasText(), event.modifiers() & Qt::ControlModifier);
}

Qt::DropAction ToQt(qv::ui::DropAction action) {
  switch (action) {
    case qv::ui::DropAction::kCopy:
      return Qt::CopyAction;
    case qv::ui::DropAction::kMove:
      return Qt::MoveAction;
    case qv::ui::DropAction::kNone:
      break;
  }
  return Qt::IgnoreAction;
}

}  // namespace

// m_drag takes its pointer from m_ownDrag, so the class must declare m_ownDrag first.
CTimeCodeEdit::CTimeCodeEdit(qv::timecode::TimeCodeEditModel& model, QWidget* parent)
    : QLineEdit(parent),
      m_model(&model),
      m_ownDrag(std::make_unique<qv::ui::QtDragSource>(this)),
      m_drag(m_ownDrag.get()) {
  // The length of "hh:mm:ss:ff".
  setMaxLength(11);
  setAcceptDrops(true);
  setDragEnabled(false);                       // the control drags its whole text itself
  setContextMenuPolicy(Qt::NoContextMenu);     // no paste of unchecked text
  setFont(QFont(QStringLiteral("DejaVu Sans Mono")));
  m_model->SetObserver([this] { Refresh(); });
  Refresh();
}

// The observer captures this, so it must not stay in the model after the widget is gone. The model
// therefore has to outlive the widget.
CTimeCodeEdit::~CTimeCodeEdit() { m_model->SetObserver({}); }

void CTimeCodeEdit::Refresh() {
  const QString text = QString::fromStdString(m_model->Text());
  // setText moves the cursor and drops the selection, so it is skipped for equal text and comes
  // before the selection is set.
  if (QLineEdit::text() != text) setText(text);
  if (m_model->SelectionLength() > 0) {
    setSelection(m_model->SelectionStart(), m_model->SelectionLength());
  } else {
    deselect();
    setCursorPosition(m_model->SelectionStart());
  }
}

void CTimeCodeEdit::Step(int direction) {
  m_model->Step(direction);
  setFocus();
}

void CTimeCodeEdit::keyPressEvent(QKeyEvent* event) {
  const EditKey key = KeyOf(event->key());
  // Editing and cursor keys never reach QLineEdit, even when the model declines them; it would act
  // on its own text.
  if (key != EditKey::kOther) {
    if (m_model->Key(key)) {
      event->accept();
    } else {
      // Not the control's: Escape goes on to the dialog.
      event->ignore();
    }
    return;
  }
  const QString text = event->text();
  if (!text.isEmpty() && text[0].isPrint() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
    // Characters act only as the model allows; the rest are swallowed.
    m_model->Type(text[0].toLatin1());
    event->accept();
    return;
  }
  if (event->matches(QKeySequence::Copy) || event->matches(QKeySequence::SelectAll)) {
    // Copy and select all leave the text unchanged, so the base class may handle them.
    QLineEdit::keyPressEvent(event);
    return;
  }
  // Anything else that would change the text (paste, cut, undo) is the model's to refuse; the rest (Enter, Tab)
  // belongs to the window.
  if (event->matches(QKeySequence::Paste) || event->matches(QKeySequence::Cut) ||
      event->matches(QKeySequence::Undo) || event->matches(QKeySequence::Redo)) {
    event->accept();
    return;
  }
  event->ignore();
}

// Composed text would bypass keyPressEvent and the model, so it is dropped.
void CTimeCodeEdit::inputMethodEvent(QInputMethodEvent* event) { event->accept(); }

void CTimeCodeEdit::wheelEvent(QWheelEvent* event) {
  m_model->Wheel(event->angleDelta().y());
  event->accept();
}

void CTimeCodeEdit::mousePressEvent(QMouseEvent* event) {
  QLineEdit::mousePressEvent(event);
  if (event->button() == Qt::LeftButton) {
    m_pressed = true;
    m_pressAt = event->position().toPoint();
    // The model is given a character position, not pixels.
    m_model->Click(cursorPositionAt(m_pressAt));
  }
}

void CTimeCodeEdit::mouseMoveEvent(QMouseEvent* event) {
  // The base class is not called, so moving the mouse does not stretch a selection.
  if (!m_pressed || (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
    return;
  }
  // Cleared first, so that one press starts at most one drag.
  m_pressed = false;
  if (m_model->DragText().empty()) return;
  m_model->DragStarted();
  const qv::ui::DropAction done = m_drag->DragText(m_model->DragText(), true);
  // Only a completed move is reported as true; a copy or an abandoned drag gives false.
  m_model->DragFinished(done == qv::ui::DropAction::kMove);
}

void CTimeCodeEdit::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = false;
  event->accept();
  // Puts the model's selection back over whatever the base class set on the press.
  Refresh();
}

void CTimeCodeEdit::dragEnterEvent(QDragEnterEvent* event) {
  const Qt::DropAction action = ToQt(OfferedAction(*event));
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

void CTimeCodeEdit::dragMoveEvent(QDragMoveEvent* event) {
  const Qt::DropAction action = ToQt(OfferedAction(*event));
  if (action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

void CTimeCodeEdit::dropEvent(QDropEvent* event) {
  const Qt::DropAction action = ToQt(OfferedAction(*event));
  // The control's own text dropped on itself is refused here, although entering and moving accept
  // it.
  if (action == Qt::IgnoreAction || event->source() == this) {
    event->ignore();
    return;
  }
  m_model->Drop(event->mimeData()->text().toStdString());
  // Tells the drag's source whether its text was copied or moved.
  event->setDropAction(action);
  event->accept();
}
