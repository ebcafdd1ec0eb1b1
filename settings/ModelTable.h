#pragma once
// The board models the settings library tells apart, and the mode codes of the callers.

#include <array>
#include <cstdint>

#include "QvMpgUIRecords.h"

namespace qv::settings {

struct BoardModel {
  uint32_t boardType;
  uint32_t option1, option2, option3;
  uint32_t index;      // 0-10: decides input types, register tables and dialog controls
  const char* format;  // the model text, with the board ID as "%05d"
};

/// The model of the series and option words of `init`, or NULL when none matches.
[[nodiscard]] const BoardModel* FindModel(const SqvUiInit& init);

/// The model text of `init`, zero-padded to 32 bytes: the model's text with the board ID, or, when no model
/// matches, the series and the three option words as "%d-%d-%d-%d)". Always terminated within the 32 bytes.
[[nodiscard]] std::array<char, 32> ModelText(const SqvUiInit& init);

/// The mode code of an action mode 0-4 (kQvUiModeLive ... kQvUiModePsPlugIn); kQvUiModeNone for any other.
[[nodiscard]] uint32_t ModeCodeOf(uint32_t actionMode);

/// The plug-ins' mode codes, for which qvUiSetting runs the main dialog.
[[nodiscard]] bool IsPlugInMode(uint32_t modeCode);

}  // namespace qv::settings
