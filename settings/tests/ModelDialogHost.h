#pragma once
// A dialog host that runs the real models of the settings dialogs with the scripted services, and a scripted
// user: one step per dialog that opens, nested ones included, in the order they open. A step acts on the opened
// model (after OnInitDialog) and ends it with OK or Cancel; a dialog that opens without a step, or of another id
// than its step names, fails the test.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/DialogHost.h"
#include "settings/dialogs/AdvancedInputDialogModel.h"
#include "settings/dialogs/AdvancedVideoDialogModel.h"
#include "settings/dialogs/DolbyDigitalDialogModel.h"
#include "settings/dialogs/MainSettingsDialogModel.h"
#include "settings/dialogs/MpegAudioDialogModel.h"
#include "settings/dialogs/PsSystemDialogModel.h"
#include "settings/dialogs/TsSystemDialogModel.h"

namespace qv::settings::test {

class ModelDialogHost : public DialogHost {
 public:
  using Act = std::function<void(ui::DialogModel&)>;

  void Next(DialogId id, Act act) { m_steps.push_back({id, std::move(act)}); }

  /// The model a step was given, as the dialog's own class.
  template <typename M>
  static M& As(ui::DialogModel& model) {
    return dynamic_cast<M&>(model);
  }

  DialogResult RunSettings(SettingsDialog& dialog) override {
    std::unique_ptr<ui::DialogModel> model;
    switch (dialog.id) {
      case DialogId::kMain:
        model = std::make_unique<MainSettingsDialogModel>(dialog, ui.Services(), *this);
        break;
      case DialogId::kDolbyDigital:
        model = std::make_unique<DolbyDigitalDialogModel>(dialog, ui.Services());
        break;
      case DialogId::kMpegAudio:
        model = std::make_unique<MpegAudioDialogModel>(dialog, ui.Services());
        break;
      case DialogId::kAdvancedInput:
        model = std::make_unique<AdvancedInputDialogModel>(dialog, ui.Services());
        break;
      case DialogId::kAdvancedVideo:
        model = std::make_unique<AdvancedVideoDialogModel>(dialog, ui.Services(), *this);
        break;
      case DialogId::kSystemTs:
        model = std::make_unique<TsSystemDialogModel>(dialog, ui.Services());
        break;
      case DialogId::kSystemPs:
        model = std::make_unique<PsSystemDialogModel>(dialog, ui.Services());
        break;
      default:
        return DialogResult::kNotBuilt;
    }
    if (m_steps.empty()) {
      ADD_FAILURE() << "a dialog opened that the test did not script";
      return DialogResult::kCancel;
    }
    Step step = std::move(m_steps.front());
    m_steps.pop_front();
    EXPECT_EQ(step.id, dialog.id);
    model->OnInitDialog();
    step.act(*model);
    EXPECT_TRUE(model->Result().has_value()) << "the step left the dialog open";
    return model->Result() == ui::kEndOk ? DialogResult::kOk : DialogResult::kCancel;
  }
  DialogResult RunTimeCode(TimeCodeDialog&) override { return DialogResult::kNotBuilt; }
  DialogResult RunEntryPoints(EntryPointDialog&) override { return DialogResult::kNotBuilt; }
  void* MainWindow() const override { return nullptr; }

  [[nodiscard]] bool Done() const { return m_steps.empty(); }

  ui::ScriptedUi ui;

 private:
  struct Step {
    DialogId id;
    Act act;
  };
  std::deque<Step> m_steps;
};

}  // namespace qv::settings::test
