#pragma once

#include "platform/ui/DragDrop.h"

class QWidget;

namespace qv::ui {

/// Runs a QDrag of plain text from `source` (borrowed), offering copy, and move when allowed.
class QtDragSource final : public DragSource {
 public:
  explicit QtDragSource(QWidget* source) : m_source(source) {}
  [[nodiscard]] DropAction DragText(const std::string& text, bool allowMove) override;

 private:
  QWidget* m_source;
};

}  // namespace qv::ui
