#pragma once
// The settings dialogs that qvUiSetting runs, shown as Qt views: the main settings dialog and the two audio
// parameter dialogs. The caller makes sure of an application object.

#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"

namespace qv::settings {

/// Shows the view of `dialog.id` modally, placed by the request, and reports where it closed in posX and posY.
/// The main dialog runs its nested dialogs on `nested`. kNotBuilt for a dialog without a view here.
[[nodiscard]] DialogResult ShowSettingsDialog(SettingsDialog& dialog, ui::UiServices services, DialogHost& nested);

}  // namespace qv::settings
