#pragma once

#include <deque>
#include <string>
#include <vector>

#include "platform/ui/DragDrop.h"

namespace qv::ui {

/// A drag source for tests: records what each drag offered and answers with the queued drop action (kNone, a
/// cancelled drag, when none is queued). An answer of kMove to a drag that offered copying only is answered kCopy,
/// as a real target can only choose among what was offered.
class ScriptedDragSource final : public DragSource {
 public:
  struct Offered {
    std::string text;
    bool allowMove;
  };

  void Answer(DropAction action) { m_answers.push_back(action); }
  [[nodiscard]] DropAction DragText(const std::string& text, bool allowMove) override;
  [[nodiscard]] const std::vector<Offered>& Drags() const { return m_offered; }

 private:
  std::deque<DropAction> m_answers;
  std::vector<Offered> m_offered;
};

}  // namespace qv::ui
