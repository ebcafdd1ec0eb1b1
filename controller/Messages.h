#pragma once
// The controller's texts come from the settings library's message table by number. Its boxes show a numbered text
// without its six-digit number and " : ", under the product text as the caption.

#include <cstdint>
#include <string>

#include "platform/ui/MessageBoxes.h"

namespace qv::controller {

/// The caption of the controller's boxes and its window title.
constexpr uint32_t kMesProduct = 6000;
/// The same product text as the caption of error-icon and of exclamation-icon boxes.
constexpr uint32_t kMesErrorCaption = 6001;
constexpr uint32_t kMesWarningCaption = 6002;
constexpr uint32_t kMesSaveChanges = 6003;
constexpr uint32_t kMesAifMismatch = 6815;
constexpr uint32_t kMesExtensionTooLong = 6900;
constexpr uint32_t kMesAboutNotice = 9500;

/// Message `number`, or an empty text when the table has none.
[[nodiscard]] std::string Message(uint32_t number);

/// What a box shows of a numbered text: everything after its six-digit number and " : " (from the tenth
/// character on); a shorter text shows nothing.
[[nodiscard]] std::string BoxText(const std::string& text);

/// Shows `text` (a numbered text, already formatted; its number is `number`) in a box under caption message
/// `caption`.
ui::MessageAnswer ShowMessage(ui::MessageBoxes& boxes, uint32_t number, const std::string& text, uint32_t caption,
                              ui::MessageIcon icon, ui::MessageButtons buttons = ui::MessageButtons::kOk);
/// The same for message `number` as the table has it.
ui::MessageAnswer ShowMessage(ui::MessageBoxes& boxes, uint32_t number, uint32_t caption, ui::MessageIcon icon,
                              ui::MessageButtons buttons = ui::MessageButtons::kOk);

}  // namespace qv::controller
