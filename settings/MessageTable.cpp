#include "settings/MessageTable.h"

#include <algorithm>

namespace qv::settings {

std::optional<std::string_view> FindMessage(uint32_t number) {
  const auto texts = MessageTexts();
  const auto it = std::lower_bound(texts.begin(), texts.end(), number,
                                   [](const MessageText& entry, uint32_t n) { return entry.number < n; });
  if (it == texts.end() || it->number != number) return std::nullopt;
  return it->text;
}

}  // namespace qv::settings
