/*
 * Runs the list's own text drag and takes text dropped on it. A press notes the item under the
 * pointer, a move past the drag distance hands its text to m_drag, and a release forgets it. A
 * drop does not change the list here: its trimmed text goes to m_dropped, whose owner decides what
 * to add.
 */
#include "settings/dialogs/DragDropList.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QMouseEvent>

#include "platform/ui/QtDragSource.h"

namespace qv::settings {
namespace {

/// Text is taken as a copy whatever the keys: the list adds what it is given and the source keeps it.
bool Accept(QDropEvent& event) {
  if (ui::DropActionFor(event.mimeData()->hasText(), false) == ui::DropAction::kNone) {
    event.ignore();
    return false;
  }
  event.setDropAction(Qt::CopyAction);
  event.accept();
  return true;
}

}  // namespace

// m_drag points into m_ownDrag, so the members must stay declared in this order.
DragDropList::DragDropList(std::function<void(const std::string&)> dropped, QWidget* parent)
    : QListWidget(parent),
      m_dropped(std::move(dropped)),
      m_ownDrag(std::make_unique<ui::QtDragSource>(this)),
      m_drag(m_ownDrag.get()) {
  setAcceptDrops(true);
  setDragEnabled(false);  // the list runs its own drag of one item's text
  viewport()->setAcceptDrops(true);
}

DragDropList::~DragDropList() = default;

void DragDropList::mousePressEvent(QMouseEvent* event) {
  // The base class goes first, so the selection is up to date when a move tests isSelected().
  QListWidget::mousePressEvent(event);
  m_pressAt = event->position().toPoint();
  m_pressed = event->button() == Qt::LeftButton ? itemAt(m_pressAt) : nullptr;
}

void DragDropList::mouseMoveEvent(QMouseEvent* event) {
  if (!m_pressed ||
      (event->position().toPoint() - m_pressAt).manhattanLength() < QApplication::startDragDistance()) {
    return;
  }
  QListWidgetItem* item = m_pressed;
  // Cleared before the drag, so one press starts one drag at most, even if no release arrives
  // afterwards.
  m_pressed = nullptr;
  if (!item->isSelected()) return;
  (void)m_drag->DragText(item->text().toStdString(), false);
}

void DragDropList::mouseReleaseEvent(QMouseEvent* event) {
  m_pressed = nullptr;
  QListWidget::mouseReleaseEvent(event);
}

void DragDropList::dragEnterEvent(QDragEnterEvent* event) { Accept(*event); }

void DragDropList::dragMoveEvent(QDragMoveEvent* event) { Accept(*event); }

void DragDropList::dropEvent(QDropEvent* event) {
  // An item dropped back on its own list is refused, since it is there already.
  if (event->source() == this || !Accept(*event)) {
    event->ignore();
    return;
  }
  m_dropped(event->mimeData()->text().trimmed().toStdString());
}

}  // namespace qv::settings
