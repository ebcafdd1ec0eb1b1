/*
 * Only boxes that offer a choice draw on the queue, so an answer queued for a plain OK box would
 * go to the next question instead.
 */
#include "platform/ui/scripted/ScriptedMessageBoxes.h"

namespace qv::ui {

MessageAnswer ScriptedMessageBoxes::Show(const MessageRequest& request) {
  MessageAnswer answer = MessageAnswer::kOk;
  if (request.buttons != MessageButtons::kOk) {
    if (m_answers.empty()) {
      ++m_unanswered;
      answer = DismissAnswer(request.buttons);
    } else {
      answer = m_answers.front();
      m_answers.pop_front();
    }
  }
  // Recorded last, so that the entry holds the answer given, dismissals included.
  m_shown.push_back({request, answer});
  return answer;
}

std::vector<uint32_t> ScriptedMessageBoxes::Numbers() const {
  std::vector<uint32_t> numbers;
  for (const Shown& box : m_shown) numbers.push_back(box.request.textNumber);
  return numbers;
}

}  // namespace qv::ui
