#pragma once
// The numbered message texts that every program of the system shows (qvUiGetMes), and their groups.
//
// The texts are made at build time from settings/messages/messages.tsv, the one place they are written; a text
// keeps every blank and typo it was given. A carriage return or line feed inside a text breaks the line in a
// message box.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace qv::settings {

struct MessageText {
  uint32_t number;
  std::string_view text;
};

/// Messages are numbered group base + index; a status band's group holds the texts of the negative statuses whose
/// thousands it names.
struct MessageGroup {
  uint32_t base;
  uint32_t count;
  std::string_view title;
};

/// The longest text, without its terminator.
constexpr size_t kLongestMessage = 226;

/// Every text, in ascending number order.
[[nodiscard]] std::span<const MessageText> MessageTexts();
/// Every group, in ascending base order.
[[nodiscard]] std::span<const MessageGroup> MessageGroups();

/// The text of `number`; none when the table has no such number (there is no fallback text).
[[nodiscard]] std::optional<std::string_view> FindMessage(uint32_t number);

}  // namespace qv::settings
