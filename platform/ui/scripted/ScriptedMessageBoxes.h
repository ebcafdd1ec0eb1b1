#pragma once

#include <deque>
#include <vector>

#include "platform/ui/MessageBoxes.h"

namespace qv::ui {

/// Message boxes for tests: records every box and answers questions from a queue. A box with OK alone needs no
/// answer and is answered OK; a question with no answer queued is answered as if closed (DismissAnswer) and
/// counted in Unanswered(), which a test checks is 0.
class ScriptedMessageBoxes final : public MessageBoxes {
 public:
  struct Shown {
    MessageRequest request;
    MessageAnswer answer;
  };

  /// The answer to the next question.
  void Answer(MessageAnswer answer) { m_answers.push_back(answer); }

  [[nodiscard]] MessageAnswer Show(const MessageRequest& request) override;

  [[nodiscard]] const std::vector<Shown>& Boxes() const { return m_shown; }
  /// The text numbers of the boxes shown, in order.
  [[nodiscard]] std::vector<uint32_t> Numbers() const;
  [[nodiscard]] size_t Unanswered() const { return m_unanswered; }
  [[nodiscard]] size_t AnswersLeft() const { return m_answers.size(); }
  void Clear() { m_shown.clear(); }

 private:
  std::deque<MessageAnswer> m_answers;
  std::vector<Shown> m_shown;
  size_t m_unanswered = 0;
};

}  // namespace qv::ui
