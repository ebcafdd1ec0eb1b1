/*
 * Logs a drag before looking for an answer, so one that finds the queue empty still appears in
 * Drags().
 */
#include "platform/ui/scripted/ScriptedDragSource.h"

namespace qv::ui {

DropAction ScriptedDragSource::DragText(const std::string& text, bool allowMove) {
  m_offered.push_back({text, allowMove});
  if (m_answers.empty()) return DropAction::kNone;
  DropAction answer = m_answers.front();
  m_answers.pop_front();
  if (answer == DropAction::kMove && !allowMove) answer = DropAction::kCopy;
  return answer;
}

}  // namespace qv::ui
