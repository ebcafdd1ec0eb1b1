#pragma once
// The controller's one way to put a message box up. The window shows real boxes; a test answers from a script.

#include <cstdint>
#include <string>

namespace qv::controller {

// Buttons, icons and answers, with the values the message-box types have always had.
constexpr uint32_t kMbOk = 0x00;
constexpr uint32_t kMbYesNoCancel = 0x03;
constexpr uint32_t kMbIconHand = 0x10;        // the error (stop) icon
constexpr uint32_t kMbIconQuestion = 0x20;
constexpr uint32_t kMbIconExclamation = 0x30;
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;
constexpr int kIdYes = 6;
constexpr int kIdNo = 7;

class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  /// Shows `text` under `caption` with the buttons and icon of `type`; the answer (kIdOk ...).
  virtual int Show(const std::string& text, const std::string& caption, uint32_t type) = 0;
};

}  // namespace qv::controller
