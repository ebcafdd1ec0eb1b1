#pragma once
// The main settings dialog of the export plug-ins: video rate, preset and rate mode, the audio parameter dialogs,
// the output file details and, for program streams, the system rate and stream identifiers, with a panel that
// estimates ten minutes of each output. Its rules depend on the output kind (VOB, program stream, elementary
// streams) and on the board model. The model of the dialog; MainSettingsDialogView shows it.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"

namespace qv::settings {

class MainSettingsDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdCbr = 1116,
    kIdVbr = 1117,
    kIdDolbyDigital = 1120,
    kIdMpegAudio = 1121,
    kIdEmbedTimeCode = 1155,
    kIdTabs = 1171,
    kIdPreference = 1205,
    kIdAdvanced = 1206,
    kIdVobOver1G = 1207,
    kIdBitRate = 1208,
    kIdBitRateSlider = 1210,
    kIdExtension = 1216,
    kIdVersion = 1217,
    kIdAudioFile = 1219,
    kIdBrowse = 1220,
    kIdSystemRate = 1311,
    kIdSystemSlider = 1312,
    kIdVideoId = 1317,
    kIdAudioId = 1319,
    kIdAutoAdjust = 1320,
    // Groups the tabs show, labels and the panel.
    kIdVideoGroup = 1950,
    kIdAudioGroup = 1951,
    kIdSystemGroup = 1952,
    kIdPicturesNtsc = 1953,
    kIdPicturesPal = 1954,
    kIdMaximumRate = 1955,
    kIdExtensionLabel = 1956,
    kIdAudioFileLabel = 1957,
    kIdRequiredMpeg = 1958,
    kIdRequiredDolby = 1959,
    kIdSizePanel = 1960,
  };

  /// One line of the estimated-size panel: a label and, for most, ten minutes' size in megabytes.
  struct SizeLine {
    std::string label;
    std::optional<double> megabytes;
    bool operator==(const SizeLine&) const = default;
  };

  /// Shows the About box with the installed version text.
  using AboutBox = std::function<void(const std::string& version)>;

  /// `dialog` is borrowed: its ioParam and avParam are the working copies, written only by OK; the request, the
  /// model index and the output kind are read. The nested dialogs (Advanced Video, Dolby Digital Parameters, MPEG
  /// Audio Parameters) run on `nested`, which is borrowed. Without `about`, Version... is disabled.
  MainSettingsDialogModel(SettingsDialog& dialog, ui::UiServices services, DialogHost& nested, AboutBox about = {});

  void OnInitDialog() override;
  void OnCommand(int id) override;
  void OnSelectionChanged(int id) override;
  void OnTextEdited(int id) override;
  void OnEditLeft(int id) override;
  void OnValueChanged(int id) override;
  void OnOk() override;

  /// The panel's lines as last computed.
  [[nodiscard]] const std::vector<SizeLine>& SizeLines() const { return m_sizeLines; }
  /// The working system rate and the two required rates, in bit/s.
  [[nodiscard]] uint32_t SystemRate() const { return m_systemRate; }
  [[nodiscard]] uint32_t RequiredMpeg() const { return m_requiredMpeg; }
  [[nodiscard]] uint32_t RequiredDolby() const { return m_requiredDolby; }

  /// The installed version text: "InstallVer" of the installation's key under HKEY_LOCAL_MACHINE, empty when
  /// missing.
  [[nodiscard]] static std::string InstalledVersion();

 private:
  enum class Kind { kVob, kProgramStream, kElementary };
  [[nodiscard]] Kind OutputKind() const;
  [[nodiscard]] bool DolbyModel() const { return m_dialog->context.modelIndex >= 5; }
  [[nodiscard]] int MaximumUnits() const;
  [[nodiscard]] uint16_t Preference() const;
  [[nodiscard]] bool ExtensionShown() const;

  void ShowTab(int tab);
  void ShowSystemRate(uint32_t rate);
  void EnableSystemRate();
  /// The bit-rate edit's check; on a refusal the edit shows the slider again. Either way the panel is updated.
  bool CheckBitRate();
  bool CheckSystemRate();
  void CheckExtension();
  bool CheckAudioFile();
  void Browse();
  void Advanced();
  void RunAudio(DialogId id);
  /// Recomputes the required rates, the system rate that follows them, and the estimated sizes.
  void UpdatePanel();
  /// A question with OK and Cancel; true for OK.
  bool Ask(uint32_t message);
  void Store();

  SettingsDialog* m_dialog;
  ui::UiServices m_services;
  ui::NumberedMessages m_messages;
  DialogHost* m_nested;
  AboutBox m_about;
  uint32_t m_systemRate = 0;
  bool m_dolbyAudioId = false;  // the audio combo stands at the index past its items: 0xBD
  uint32_t m_requiredMpeg = 0;
  uint32_t m_requiredDolby = 0;
  std::string m_extension;  // the last accepted extension text
  std::vector<SizeLine> m_sizeLines;
  bool m_checking = false;  // a check's message box is open: leaving the edit for it is no new check
  // Set when leaving an edit failed its check: the OK that comes with the same key press (Enter in the edit) or
  // click keeps the dialog open instead of closing it on the text the check put back. Any other action clears it.
  bool m_keepOpen = false;
};

}  // namespace qv::settings
