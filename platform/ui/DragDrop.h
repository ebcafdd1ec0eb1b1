#pragma once
// Drag and drop of plain text between controls and programs. Starting a drag runs until the drop or its
// cancellation and answers what the target did; the Qt implementation runs a QDrag, tests use ScriptedDragSource.

#include <cstdint>
#include <string>

namespace qv::ui {

enum class DropAction : uint8_t { kNone, kCopy, kMove };

class DragSource {
 public:
  virtual ~DragSource() = default;
  /// Offers `text`; `allowMove` false offers copying only. Returns what the drop did (kNone: cancelled).
  [[nodiscard]] virtual DropAction DragText(const std::string& text, bool allowMove) = 0;
};

/// What a text target answers while text is dragged over it: nothing unless the data is text; a copy when Ctrl is
/// held, a move otherwise.
[[nodiscard]] constexpr DropAction DropActionFor(bool offersText, bool ctrlHeld) {
  if (!offersText) return DropAction::kNone;
  return ctrlHeld ? DropAction::kCopy : DropAction::kMove;
}

}  // namespace qv::ui
