#pragma once
// The list box of time codes as a plain-text drag source and drop target: a press and a move drag the selected
// item away as a copy; text dropped on it goes to the owner's add operation.

#include <QListWidget>
#include <functional>
#include <memory>

#include "platform/ui/DragDrop.h"

namespace qv::settings {

class DragDropList : public QListWidget {
 public:
  /// `dropped` receives the text of every drop.
  explicit DragDropList(std::function<void(const std::string&)> dropped, QWidget* parent = nullptr);
  ~DragDropList() override;

  /// Replaces the drag source (tests script one; by default a QDrag from this list).
  void SetDragSource(ui::DragSource* source) { m_drag = source; }

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  std::function<void(const std::string&)> m_dropped;
  std::unique_ptr<ui::DragSource> m_ownDrag;
  ui::DragSource* m_drag;
  QPoint m_pressAt;
  QListWidgetItem* m_pressed = nullptr;
};

}  // namespace qv::settings
