/*
 * Looks up texts by number and packs them into a MessageRequest; each way of showing a message
 * ends in ShowText, the one place that calls the boxes.
 */
#include "platform/ui/NumberedMessages.h"

namespace qv::ui {

std::string NumberedMessages::Text(uint32_t number) const {
  // Calling an empty std::function would throw, so without a lookup every number gives an empty
  // text.
  if (!m_lookup) return {};
  return m_lookup(number).value_or(std::string());
}

MessageAnswer NumberedMessages::Show(uint32_t text, uint32_t caption, MessageIcon icon, MessageButtons buttons,
                                     std::string_view suffix) {
  std::string body = Text(text);
  if (!suffix.empty()) {
    body += '\n';
    body += suffix;
  }
  return ShowText(std::move(body), text, caption, icon, buttons);
}

MessageAnswer NumberedMessages::ShowJoined(uint32_t first, uint32_t second, uint32_t caption, MessageIcon icon,
                                           MessageButtons buttons) {
  // No separator is added, so any line break must come from the texts themselves; the request
  // carries just the first number.
  return ShowText(Text(first) + Text(second), first, caption, icon, buttons);
}

MessageAnswer NumberedMessages::ShowText(std::string text, uint32_t textNumber, uint32_t caption, MessageIcon icon,
                                         MessageButtons buttons) {
  MessageRequest request;
  request.caption = Text(caption);
  request.text = std::move(text);
  request.icon = icon;
  request.buttons = buttons;
  request.textNumber = textNumber;
  request.captionNumber = caption;
  return m_boxes->Show(request);
}

}  // namespace qv::ui
