/*
 * Looks texts up by number, strips their number prefix and hands them to NumberedMessages for
 * display.
 */
#include "controller/Messages.h"

#include "QvMpgUI.h"
#include "platform/ui/NumberedMessages.h"

namespace qv::controller {

std::string Message(uint32_t number) {
  // Zeroed, so the text is empty if the lookup, whose result is ignored, writes nothing. Number
  // 6815 is asked for as group 6000, entry 815.
  char text[kQvUiMessageBufferSize] = {};
  (void)qvUiGetMes(0, number / 1000 * 1000, number % 1000, text);
  return text;
}

std::string BoxText(const std::string& text) { return text.size() > 9 ? text.substr(9) : std::string(); }

ui::MessageAnswer ShowMessage(ui::MessageBoxes& boxes, uint32_t number, const std::string& text, uint32_t caption,
                              ui::MessageIcon icon, ui::MessageButtons buttons) {
  // Message returns a string in each case, so this lookup never yields nullopt.
  ui::NumberedMessages messages(boxes, [](uint32_t n) -> std::optional<std::string> { return Message(n); });
  return messages.ShowPlain(BoxText(text), caption, icon, buttons, number);
}

ui::MessageAnswer ShowMessage(ui::MessageBoxes& boxes, uint32_t number, uint32_t caption, ui::MessageIcon icon,
                              ui::MessageButtons buttons) {
  return ShowMessage(boxes, number, Message(number), caption, icon, buttons);
}

}  // namespace qv::controller
