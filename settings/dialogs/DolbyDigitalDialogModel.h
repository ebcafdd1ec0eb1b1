#pragma once
// Dolby Digital Parameters: the Dolby Digital part of avParam on three tabs (audio service configuration,
// processing, bit stream information). The bit-rate list follows the coding mode and keeps the rate when the
// mode changes; a one-channel source off-line allows 1/0 only. The model of the dialog; DolbyDigitalDialogView
// shows it.

#include <cstdint>

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"

namespace qv::settings {

class DolbyDigitalDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdDefault = 1172,
    kIdCodingMode = 1174,
    kIdChannelL = 1176,
    kIdChannelR = 1177,
    kIdBitStreamMode = 1179,
    kIdBitRate = 1181,
    kIdCompression = 1184,
    kIdRfProtection = 1185,
    kIdLowpass = 1187,
    kIdDcFilter = 1188,
    kIdDeemphasis = 1190,
    kIdSurround = 1192,
    kIdCopyright = 1193,
    kIdOriginal = 1194,
    kIdProductionInfo = 1196,
    kIdMixLevel = 1199,
    kIdRoomType = 1200,
    kIdDialogNormalization = 1202,
  };
  /// Items of the coding-mode list, which are also the values of fuwAudioCodingMode.
  enum : int { kMono = 0, kStereo = 1 };

  /// `dialog` is borrowed: its avParam is the working copy, written only by OK; the request's dwStereoSource and
  /// the context's live flag, automatic de-emphasis flag and output kind are read.
  DolbyDigitalDialogModel(SettingsDialog& dialog, ui::UiServices services);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnOk() override;

  /// The first bit-rate code of a coding mode's list: the list's item is the code less this.
  [[nodiscard]] static uint16_t FirstCode(int codingMode);

 private:
  /// Off-line with a one-channel source: 1/0 only.
  [[nodiscard]] bool MonoOnly() const;
  /// "auto" de-emphasis is offered: live on a board with a digital audio input.
  [[nodiscard]] bool AutoDeemphasis() const;
  [[nodiscard]] int CodingMode() const;
  /// Shows the coding mode's rate list with `item` selected, and the controls the mode enables.
  void SetCodingMode(int mode, int item);
  void EnableProductionInfo();
  void Defaults();
  void Select(int id, int item) { SetSelection(id, {item}); }

  SettingsDialog* m_dialog;
  ui::NumberedMessages m_messages;
  int m_shownMode = kStereo;
};

}  // namespace qv::settings
