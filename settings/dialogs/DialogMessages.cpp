/*
 * Builds the box for a refused time code from the table's texts, and adapts FindMessage to the
 * lookup that NumberedMessages takes.
 */
#include "settings/dialogs/DialogMessages.h"

#include "QvMpgUIRecords.h"
#include "settings/MessageTable.h"

namespace qv::settings {

void ShowInvalidTimeCode(ui::NumberedMessages& messages, uint16_t tcMode, const std::string& text) {
  // The mode's name tells why a code that reads well is refused.
  std::string heading = messages.Text(60032);
  // Other modes add no name, and the heading stands alone above the text.
  if (tcMode == kQvUiTcDrop) heading += messages.Text(60003);
  if (tcMode == kQvUiTcPal) heading += messages.Text(60004);
  (void)messages.ShowPlain(heading + "\n" + text, kCaptionFormat, ui::MessageIcon::kWarning, ui::MessageButtons::kOk,
                           60032);
}

ui::MessageLookup SettingsMessageLookup() {
  return [](uint32_t number) -> std::optional<std::string> {
    const auto text = FindMessage(number);
    if (!text) return std::nullopt;
    // Copies the text, so the result does not refer back to the table.
    return std::string(*text);
  };
}

}  // namespace qv::settings
