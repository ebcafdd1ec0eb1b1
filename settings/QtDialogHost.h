#pragma once
// The dialog host of a running library: it shows the Qt views of the settings dialogs (the main settings dialog
// with its About box, the page dialogs, Set Time-Code, Setting Entry Points), each under a QApplication of its own
// when the caller has none, and answers kNotBuilt whenever there is no screen to show on.

#include <functional>

#include "settings/DialogHost.h"

class QDialog;

namespace qv::ui {
class ModelDialog;
}

namespace qv::settings {

/// Runs the view of a settings dialog as qvUiSetting asks: placed by the request's dwPosition, dwHorizon and
/// dwVertical, and afterwards reporting where it stood in posX and posY. (Its model shows the caption,
/// DialogCaption.) True after OK.
bool RunPlaced(ui::ModelDialog& view, SettingsDialog& dialog);

class QtDialogHost final : public DialogHost {
 public:
  [[nodiscard]] DialogResult RunSettings(SettingsDialog& dialog) override;
  [[nodiscard]] DialogResult RunTimeCode(TimeCodeDialog& dialog) override;
  [[nodiscard]] DialogResult RunEntryPoints(EntryPointDialog& dialog) override;
  [[nodiscard]] void* MainWindow() const override { return nullptr; }

  /// Called with each dialog once its modal loop runs (tests drive the dialog from there); none by default.
  static void SetOpenedHook(std::function<void(QDialog&)> hook);
};

}  // namespace qv::settings
