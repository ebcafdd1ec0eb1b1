#pragma once
// Message boxes by number: the caller's message table gives the texts, so the settings library, the controller,
// the deck control and the scheduler show their own numbered texts through the same boxes.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "platform/sys/FormatText.h"
#include "platform/ui/MessageBoxes.h"

namespace qv::ui {

/// The text of a message number, or none when the table has no such number.
using MessageLookup = std::function<std::optional<std::string>(uint32_t number)>;

class NumberedMessages {
 public:
  /// Both are borrowed and must outlive this object.
  NumberedMessages(MessageBoxes& boxes, MessageLookup lookup) : m_boxes(&boxes), m_lookup(std::move(lookup)) {}

  /// Shows text `text` under caption `caption`; `suffix` follows the text on a line of its own when not empty.
  /// A number the table lacks shows as an empty text: the table has no fallback.
  MessageAnswer Show(uint32_t text, uint32_t caption, MessageIcon icon, MessageButtons buttons = MessageButtons::kOk,
                     std::string_view suffix = {});

  /// Shows text `text` as a printf format filled with `args` (the numbered texts carry their placeholders).
  template <typename... Args>
  MessageAnswer ShowFormatted(uint32_t text, uint32_t caption, MessageIcon icon, MessageButtons buttons,
                              Args... args) {
    return ShowText(Format(Text(text), args...), text, caption, icon, buttons);
  }

  /// Shows the texts of `first` and `second` run together in one box (a text and the question that follows it).
  MessageAnswer ShowJoined(uint32_t first, uint32_t second, uint32_t caption, MessageIcon icon,
                           MessageButtons buttons);

  /// Shows a text made by the caller (the platform's own error text, or numbered texts put together) under
  /// caption `caption`; `textNumber` names the message it stands for, if any.
  MessageAnswer ShowPlain(std::string text, uint32_t caption, MessageIcon icon,
                          MessageButtons buttons = MessageButtons::kOk, uint32_t textNumber = 0) {
    return ShowText(std::move(text), textNumber, caption, icon, buttons);
  }

  /// The text of `number`, empty when the table has none.
  [[nodiscard]] std::string Text(uint32_t number) const;

  /// Numbers come out in one form in every locale ("%1.1f" writes "9.5", never "9,5").
  template <typename... Args>
  [[nodiscard]] static std::string Format(const std::string& format, Args... args) {
    return sys::FormatText(format.c_str(), args...);
  }

 private:
  MessageAnswer ShowText(std::string text, uint32_t textNumber, uint32_t caption, MessageIcon icon,
                         MessageButtons buttons);

  MessageBoxes* m_boxes;
  MessageLookup m_lookup;
};

}  // namespace qv::ui
