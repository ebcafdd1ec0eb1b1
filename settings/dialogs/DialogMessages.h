#pragma once
// The message table as the settings library's dialogs reach it, and the captions of their boxes.

#include <cstdint>
#include <string>

#include "platform/ui/NumberedMessages.h"

namespace qv::settings {

/// Message-box captions of the time-code dialogs; the three read alike, the dialogs use each where it belongs.
constexpr uint32_t kCaptionQuestion = 6000;
constexpr uint32_t kCaptionDeck = 6001;
constexpr uint32_t kCaptionFormat = 6002;

/// 60032 ("Invalid Time-Code format."), the mode's name for drop frame (60003) or PAL (60004), and the text, under
/// the format caption.
void ShowInvalidTimeCode(ui::NumberedMessages& messages, uint16_t tcMode, const std::string& text);

/// The settings library's message table (MessageTable.h) as a lookup for NumberedMessages.
[[nodiscard]] ui::MessageLookup SettingsMessageLookup();

}  // namespace qv::settings
