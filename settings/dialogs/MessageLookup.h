#pragma once
// The settings library's message table as the lookup of NumberedMessages.

#include <optional>
#include <string>

#include "platform/ui/NumberedMessages.h"
#include "settings/MessageTable.h"

namespace qv::settings {

[[nodiscard]] inline ui::MessageLookup TableLookup() {
  return [](uint32_t number) -> std::optional<std::string> {
    const auto text = FindMessage(number);
    if (!text) return std::nullopt;
    return std::string(*text);
  };
}

}  // namespace qv::settings
