#pragma once
// System Parameters for program streams (the controller's page 3): the system bit rate, its automatic adjustment
// and the video and audio stream identifiers of the program-stream block of IoParam. The multiplex settings the
// page does not offer (rate control, copyright, pack size, stream type) sit on it hidden and disabled and reach
// the record unchanged. Enter does not close it. The model of the dialog; PsSystemDialogView shows it.

#include <cstdint>

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"
#include "settings/dialogs/SystemRateEdit.h"

namespace qv::settings {

class PsSystemDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdCopyright = 1243,
    kIdVideoId = 1266,
    kIdAudioId = 1267,
    kIdProgramStream = 1270,
    kIdTransportStream = 1271,
    kIdSystemSlider = 1272,
    kIdRateControl = 1273,
    kIdStreamType = 1278,
    kIdPackSize = 1282,
    kIdSystemRate = 1283,
    kIdAutoAdjust = 1322,
  };

  /// The item that stands for the Dolby Digital stream id 0xBD, after "C0 h" ... "DF h".
  static constexpr int kDolbyAudioItem = 32;

  /// `dialog` is borrowed: its ioParam is the working copy, written only by OK; the request, the model index and
  /// the audio format word (qvUiAudioFormatSet) are read.
  PsSystemDialogModel(SettingsDialog& dialog, ui::UiServices services);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnTextEdited(int id) override;
  void OnEditLeft(int id) override;
  void OnValueChanged(int id) override;
  void OnOk() override;

  /// The working system rate in bit/s.
  [[nodiscard]] uint32_t SystemRate() const { return m_rate.Rate(); }

 private:
  /// Dolby Digital audio: the stream id is 0xBD, which the 790 series offers as a 33rd item.
  [[nodiscard]] bool DolbyItem() const;

  SettingsDialog* m_dialog;
  ui::NumberedMessages m_messages;
  SystemRateEdit m_rate;
  bool m_checking = false;  // a check's message box is open: leaving the edit for it is no new check
  // Set when leaving the edit failed its check: the OK click that took the focus from it keeps the dialog open.
  // Any other action clears it.
  bool m_keepOpen = false;
};

}  // namespace qv::settings
