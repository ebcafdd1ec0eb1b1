#pragma once
// Message boxes as the programs ask for them: a caption, a text, an icon and a set of buttons, answered with the
// button the user pressed. The Qt implementation shows a QMessageBox; tests use ScriptedMessageBoxes, which records
// what was shown and answers from a queue.

#include <cstdint>
#include <string>

namespace qv::ui {

enum class MessageIcon : uint8_t { kNone, kInformation, kWarning, kError, kQuestion };
enum class MessageButtons : uint8_t { kOk, kOkCancel, kYesNo, kYesNoCancel };
enum class MessageAnswer : uint8_t { kOk, kCancel, kYes, kNo };

/// One box. The numbers say which numbered messages the caption and the text came from (0: not numbered); the
/// boxes show only the texts.
struct MessageRequest {
  std::string caption;
  std::string text;
  MessageIcon icon = MessageIcon::kNone;
  MessageButtons buttons = MessageButtons::kOk;
  uint32_t textNumber = 0;
  uint32_t captionNumber = 0;
};

/// Shows a box modally on the calling (GUI) thread and returns the button pressed. Closing a box without a button
/// answers Cancel where there is one, No for Yes/No, OK for OK alone.
class MessageBoxes {
 public:
  virtual ~MessageBoxes() = default;
  [[nodiscard]] virtual MessageAnswer Show(const MessageRequest& request) = 0;
};

/// The answer that closing a box without pressing a button gives.
[[nodiscard]] MessageAnswer DismissAnswer(MessageButtons buttons);

}  // namespace qv::ui
