#include "settings/QtDialogHost.h"

#include <QTimer>
#include <string>

#include "platform/ui/ModalApplication.h"
#include "platform/ui/TestConsole.h"
#include "settings/dialogs/AboutDialogView.h"
#include "settings/dialogs/AdvancedInputDialogView.h"
#include "settings/dialogs/AdvancedVideoDialogView.h"
#include "settings/dialogs/DolbyDigitalDialogView.h"
#include "settings/dialogs/EntryPointDialogView.h"
#include "settings/dialogs/MainSettingsDialogView.h"
#include "settings/dialogs/MpegAudioDialogView.h"
#include "settings/dialogs/PsSystemDialogView.h"
#include "settings/dialogs/TimeCodeDialogView.h"
#include "settings/dialogs/TsSystemDialogView.h"

namespace qv::settings {
namespace {

std::function<void(QDialog&)>& OpenedHook() {
  static std::function<void(QDialog&)> hook;
  return hook;
}

DialogResult RunView(ui::ModelDialog& view) {
  if (const auto& hook = OpenedHook()) {
    QTimer::singleShot(0, &view, [&view, hook] { hook(view); });
  }
  return view.Run() == ui::kEndOk ? DialogResult::kOk : DialogResult::kCancel;
}

/// Set Time-Code under an application that the caller makes sure of.
DialogResult ShowTimeCode(TimeCodeDialog& dialog) {
  TimeCodeDialogModel model(dialog, ui::ProcessUiServices());
  TimeCodeDialogView view(model);
  return RunView(view);
}

}  // namespace

bool RunPlaced(ui::ModelDialog& view, SettingsDialog& dialog) {
  view.SetPlacement(dialog.request.dwPosition, dialog.request.dwHorizon, dialog.request.dwVertical);
  const DialogResult result = RunView(view);
  dialog.posX = view.ReportedPlacement().x;
  dialog.posY = view.ReportedPlacement().y;
  return result == DialogResult::kOk;
}

void QtDialogHost::SetOpenedHook(std::function<void(QDialog&)> hook) { OpenedHook() = std::move(hook); }

DialogResult QtDialogHost::RunSettings(SettingsDialog& dialog) {
  const ui::ModalApplication app;
  if (!app.Available()) return DialogResult::kNotBuilt;
  const auto placed = [&dialog](ui::ModelDialog& view) {
    return RunPlaced(view, dialog) ? DialogResult::kOk : DialogResult::kCancel;
  };
  switch (dialog.id) {
    case DialogId::kMain: {
      // Its nested dialogs run here too; so does its About box.
      const auto about = [&dialog](const std::string& version) {
        AboutDialogModel model(dialog.context.modelIndex, dialog.context.modelText, version);
        AboutDialogView view(model);
        (void)RunView(view);
      };
      MainSettingsDialogModel model(dialog, ui::ProcessUiServices(), *this, about);
      MainSettingsDialogView view(model);
      return placed(view);
    }
    case DialogId::kAdvancedInput: {
      AdvancedInputDialogModel model(dialog, ui::ProcessUiServices());
      AdvancedInputDialogView view(model);
      return placed(view);
    }
    case DialogId::kAdvancedVideo: {
      // Set... and Edit... run here too.
      AdvancedVideoDialogModel model(dialog, ui::ProcessUiServices(), *this);
      AdvancedVideoDialogView view(model);
      return placed(view);
    }
    case DialogId::kDolbyDigital: {
      DolbyDigitalDialogModel model(dialog, ui::ProcessUiServices());
      DolbyDigitalDialogView view(model);
      return placed(view);
    }
    case DialogId::kMpegAudio: {
      MpegAudioDialogModel model(dialog, ui::ProcessUiServices());
      MpegAudioDialogView view(model);
      return placed(view);
    }
    case DialogId::kSystemTs: {
      TsSystemDialogModel model(dialog, ui::ProcessUiServices());
      TsSystemDialogView view(model);
      return placed(view);
    }
    case DialogId::kSystemPs: {
      PsSystemDialogModel model(dialog, ui::ProcessUiServices());
      PsSystemDialogView view(model);
      return placed(view);
    }
    default:
      return DialogResult::kNotBuilt;
  }
}

DialogResult QtDialogHost::RunTimeCode(TimeCodeDialog& dialog) {
  const ui::ModalApplication app;
  if (!app.Available()) return DialogResult::kNotBuilt;
  return ShowTimeCode(dialog);
}

DialogResult QtDialogHost::RunEntryPoints(EntryPointDialog& dialog) {
  const ui::ModalApplication app;
  if (!app.Available()) return DialogResult::kNotBuilt;
  // Set... asks for a time code in a Set Time-Code of its own, with the list's deck.
  auto prompt = [&dialog](uint16_t purpose, uint16_t tcMode, uint32_t vtrControl) -> std::optional<SqvTimeCode> {
    TimeCodeDialog timeCode;
    timeCode.purpose = purpose;
    timeCode.tcMode = tcMode;
    timeCode.vtrControl = vtrControl;
    timeCode.deck = &dialog.deck;
    if (ShowTimeCode(timeCode) != DialogResult::kOk) return std::nullopt;
    return timeCode.timeCode;
  };
  EntryPointDialogModel model(dialog, ui::ProcessUiServices(), prompt);
  EntryPointDialogView view(model);
  return RunView(view);
}

}  // namespace qv::settings
