#pragma once
// Advanced Input (page 1): the video input (S-Video or component), its setup level and component type, and the
// balanced or unbalanced audio input, as IoParam keeps them. Which controls show depends on the board model, its
// hardware generation and the video standard. The model of the dialog; AdvancedInputDialogView shows it.

#include <cstdint>

#include "platform/ui/DialogModel.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"

namespace qv::settings {

class AdvancedInputDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdSetupLevel = 1147,
    kIdVideoType = 1148,
    kIdSVideo = 1260,
    kIdComponent = 1261,
    kIdBalance = 1284,
    kIdUnbalance = 1285,
    // Labels and frames that show and hide with their controls.
    kIdInputFrame = 1901,
    kIdSetupLevelLabel = 1902,
    kIdVideoTypeLabel = 1903,
    kIdAudioFrame = 1904,
  };

  /// `dialog` is borrowed: its ioParam is the working copy, written only by OK; the request and the context's
  /// model index, hardware generation and time-code mode are read.
  AdvancedInputDialogModel(SettingsDialog& dialog, ui::UiServices services);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnOk() override;

 private:
  /// The boards with an S-Video and a component input (KR-570CA, KR-790CA).
  [[nodiscard]] bool ComponentBoard() const;
  /// The CD boards (KR-570CD, KR-790CD), which offer the component type but no choice of input.
  [[nodiscard]] bool TypeBoard() const;
  void ChooseInput(bool sVideo);

  SettingsDialog* m_dialog;
};

}  // namespace qv::settings
