#pragma once
// MPEG Audio Parameters: the MPEG audio part of avParam on three tabs (basic parameter, processing, header
// information). The coding modes and bit rates offered depend on the output kind; the bit-rate list follows the
// coding mode and keeps the rate where the new list has it. The model of the dialog; MpegAudioDialogView shows it.

#include <cstdint>

#include "platform/ui/DialogModel.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"

namespace qv::settings {

class MpegAudioDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdDefault = 1117,
    kIdChannelL = 1119,
    kIdChannelR = 1120,
    kIdBitRate = 1181,
    kIdCodingMode = 1232,
    kIdCrc = 1241,
    kIdPrivateBit = 1242,
    kIdCopyright = 1243,
    kIdOriginal = 1244,
    kIdEmphasis = 1246,
    kIdLowpass = 1249,
    kIdJointStereo = 1256,
    // The labels that say which channel each radio button feeds.
    kIdChannelFirstLabel = 1901,   // "C" (1/0) or "Ch1" (1+1)
    kIdChannelSecondLabel = 1902,  // "Ch2" (1+1)
    kIdChannelSecondSide = 1903,   // the side Ch2 comes from, "R" or "L" (1+1)
  };
  /// Values of fuwMaConfigration.
  static constexpr uint16_t kSingle = 0;
  static constexpr uint16_t kDual = 1;
  static constexpr uint16_t kStereo = 2;

  /// `dialog` is borrowed: its avParam is the working copy, written only by OK; the request's dwStereoSource and
  /// the context's output kind, model index and live flag are read.
  MpegAudioDialogModel(SettingsDialog& dialog, ui::UiServices services);

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnOk() override;

  /// The bit-rate index of the first item of the list for `config` and `outputKind` (the item is the index less
  /// this).
  [[nodiscard]] static int RateOffset(uint16_t config, uint16_t outputKind);
  /// How many items that list has.
  [[nodiscard]] static int RateCount(uint16_t config, uint16_t outputKind);

 private:
  [[nodiscard]] bool Vob() const;
  [[nodiscard]] bool StereoSource() const;
  [[nodiscard]] bool AutoEmphasis() const;
  /// The configuration of the coding-mode item, and back (VOB lists no 1+1); none for a value the list lacks.
  [[nodiscard]] int ConfigOfItem(int item) const;
  [[nodiscard]] int ItemOfConfig(uint16_t config) const;
  /// The selected configuration (1/0 when nothing is selected).
  [[nodiscard]] uint16_t Config() const;
  void SetConfig(uint16_t config, int rateItem);
  void ShowChannelLabels();
  void Defaults();

  SettingsDialog* m_dialog;
  uint16_t m_shownConfig = kSingle;
};

}  // namespace qv::settings
