#pragma once
// A dialog host whose dialogs do what the test scripts, one step per run, and keep what each dialog was given when
// it opened. A run with no step left fails the test and answers kNotBuilt.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <vector>

#include "settings/DialogHost.h"

namespace qv::settings::test {

class ScriptedDialogHost : public DialogHost {
 public:
  template <typename Dialog>
  struct Step {
    DialogResult result = DialogResult::kOk;
    std::function<void(Dialog&)> edit;  // what the user changes before closing
  };

  /// The next settings dialog edits as `edit` says, closes at (posX, posY) with `result`.
  void NextSettings(DialogResult result, std::function<void(SettingsDialog&)> edit = {}, int32_t posX = 0,
                    int32_t posY = 0) {
    m_settings.push_back({result, [edit, posX, posY](SettingsDialog& dialog) {
                            if (edit) edit(dialog);
                            dialog.posX = posX;
                            dialog.posY = posY;
                          }});
  }
  void NextTimeCode(DialogResult result, std::function<void(TimeCodeDialog&)> edit = {}) {
    m_timeCodes.push_back({result, std::move(edit)});
  }
  void NextEntryPoints(DialogResult result, std::function<void(EntryPointDialog&)> edit = {}) {
    m_entryPoints.push_back({result, std::move(edit)});
  }

  DialogResult RunSettings(SettingsDialog& dialog) override {
    openedSettings.push_back(dialog);
    return Run(m_settings, dialog);
  }
  DialogResult RunTimeCode(TimeCodeDialog& dialog) override {
    openedTimeCodes.push_back(dialog);
    return Run(m_timeCodes, dialog);
  }
  DialogResult RunEntryPoints(EntryPointDialog& dialog) override {
    openedEntryPoints.push_back(dialog);
    return Run(m_entryPoints, dialog);
  }
  void* MainWindow() const override { return mainWindow; }

  std::vector<SettingsDialog> openedSettings;
  std::vector<TimeCodeDialog> openedTimeCodes;
  std::vector<EntryPointDialog> openedEntryPoints;
  void* mainWindow = nullptr;

 private:
  template <typename Dialog>
  static DialogResult Run(std::deque<Step<Dialog>>& steps, Dialog& dialog) {
    if (steps.empty()) {
      ADD_FAILURE() << "a dialog ran that the test did not script";
      return DialogResult::kNotBuilt;
    }
    Step<Dialog> step = std::move(steps.front());
    steps.pop_front();
    if (step.edit) step.edit(dialog);
    return step.result;
  }

  std::deque<Step<SettingsDialog>> m_settings;
  std::deque<Step<TimeCodeDialog>> m_timeCodes;
  std::deque<Step<EntryPointDialog>> m_entryPoints;
};

/// Makes `host` the process's dialog host for the life of the object.
class InstalledHost {
 public:
  explicit InstalledHost(DialogHost& host) { SetDialogHost(&host); }
  ~InstalledHost() { SetDialogHost(nullptr); }
  InstalledHost(const InstalledHost&) = delete;
  InstalledHost& operator=(const InstalledHost&) = delete;
};

}  // namespace qv::settings::test
