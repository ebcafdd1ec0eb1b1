/*
 * Runs a text drag to its end and reports what became of it; exec blocks until the drop or the
 * cancel.
 */
#include "platform/ui/QtDragSource.h"

#include <QDrag>
#include <QMimeData>
#include <QWidget>

namespace qv::ui {

DropAction QtDragSource::DragText(const std::string& text, bool allowMove) {
  // The drag owns its data and deletes itself after exec.
  auto* drag = new QDrag(m_source);
  auto* data = new QMimeData;
  data->setText(QString::fromStdString(text));
  drag->setMimeData(data);
  const Qt::DropActions actions = allowMove ? (Qt::CopyAction | Qt::MoveAction) : Qt::CopyAction;
  // Copy stays the default action even when move is allowed; a refused or cancelled drag reaches
  // the default case.
  switch (drag->exec(actions, Qt::CopyAction)) {
    case Qt::CopyAction:
      return DropAction::kCopy;
    case Qt::MoveAction:
      return DropAction::kMove;
    default:
      return DropAction::kNone;
  }
}

}  // namespace qv::ui
