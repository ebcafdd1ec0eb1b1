#pragma once
// Message boxes that answer from a queue and keep what they were asked to show.

#include <deque>
#include <string>
#include <vector>

#include "controller/MessageBoxes.h"

namespace qv::controller::test {

struct ShownBox {
  std::string text;
  std::string caption;
  uint32_t type;
};

class RecordingBoxes : public MessageBoxes {
 public:
  int Show(const std::string& text, const std::string& caption, uint32_t type) override {
    shown.push_back({text, caption, type});
    if (answers.empty()) return kIdOk;
    const int answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<int> answers;
  std::vector<ShownBox> shown;
};

}  // namespace qv::controller::test
