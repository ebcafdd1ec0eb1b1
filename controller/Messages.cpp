#include "controller/Messages.h"

#include "QvMpgUI.h"

namespace qv::controller {

std::string Message(uint32_t number) {
  char text[kQvUiMessageBufferSize] = {};
  (void)qvUiGetMes(0, number / 1000 * 1000, number % 1000, text);
  return text;
}

std::string BoxText(const std::string& text) { return text.size() > 9 ? text.substr(9) : std::string(); }

ui::MessageAnswer ShowMessage(ui::MessageBoxes& boxes, uint32_t number, const std::string& text, uint32_t caption,
                              ui::MessageIcon icon, ui::MessageButtons buttons) {
  ui::MessageRequest request;
  request.caption = Message(caption);
  request.text = BoxText(text);
  request.icon = icon;
  request.buttons = buttons;
  request.textNumber = number;
  request.captionNumber = caption;
  return boxes.Show(request);
}

ui::MessageAnswer ShowMessage(ui::MessageBoxes& boxes, uint32_t number, uint32_t caption, ui::MessageIcon icon,
                              ui::MessageButtons buttons) {
  return ShowMessage(boxes, number, Message(number), caption, icon, buttons);
}

}  // namespace qv::controller
