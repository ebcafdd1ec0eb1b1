#pragma once
// System Parameters for transport streams (the controller's page 2): the system bit rate and its automatic
// adjustment, the PMT, video and audio PIDs, which audio goes first when there are two, and the PAT / PMT
// interval, of the transport-stream block of IoParam. A PID is checked when its edit is left; OK refuses PIDs that
// collide among the streams in use. Enter does not close it. The model of the dialog; TsSystemDialogView shows it.

#include <array>
#include <cstdint>

#include "platform/ui/DialogModel.h"
#include "platform/ui/NumberedMessages.h"
#include "platform/ui/UiServices.h"
#include "settings/DialogHost.h"
#include "settings/dialogs/SystemRateEdit.h"

namespace qv::settings {

class TsSystemDialogModel : public ui::DialogModel {
 public:
  enum : int {
    kIdAutoAdjust = 1287,
    kIdSystemRate = 1288,
    kIdSystemSlider = 1289,
    kIdPmtPid = 1290,
    kIdPmtHex = 1291,
    kIdVideoPid = 1292,
    kIdVideoHex = 1293,
    kIdAudio1Pid = 1294,
    kIdAudio1Hex = 1295,
    kIdAudio2Pid = 1296,
    kIdAudio2Hex = 1297,
    kIdSelectionGroup = 1298,
    kIdSelectMpeg = 1299,  // the audio-selection index: 0 MPEG audio, 1 Dolby Digital
    kIdSelectDolby = 1300,
    kIdSingleAudioNote = 1301,
    kIdPatInterval = 1306,
  };

  /// The lowest and highest PID an edit takes.
  static constexpr uint32_t kMinimumPid = 16;
  static constexpr uint32_t kMaximumPid = 8190;

  /// `dialog` is borrowed: its ioParam is the working copy, written only by OK; the request (isVideoVBR) is read.
  TsSystemDialogModel(SettingsDialog& dialog, ui::UiServices services);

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
  /// The PID edits in the order of the working values: PMT, video, audio 1, audio 2.
  static constexpr std::array<int, 4> kPidEdits = {kIdPmtPid, kIdVideoPid, kIdAudio1Pid, kIdAudio2Pid};
  static constexpr std::array<int, 4> kPidLabels = {kIdPmtHex, kIdVideoHex, kIdAudio1Hex, kIdAudio2Hex};

  [[nodiscard]] bool TwoAudios() const;
  [[nodiscard]] bool Vbr() const { return m_dialog->request.isVideoVBR == 1; }
  void ShowPid(size_t index, uint32_t pid);
  /// The check of a PID edit that was left: a refusal (message 8096) puts the edit's last valid value back and the
  /// focus on it.
  bool LeavePid(size_t index);
  /// True when the PIDs of the streams in use are distinct; else message 8097.
  bool PidsDistinct();
  void Select(uint32_t index);

  SettingsDialog* m_dialog;
  ui::NumberedMessages m_messages;
  SystemRateEdit m_rate;
  std::array<uint32_t, 4> m_pids{};  // the last valid value of each edit
  uint32_t m_audioSelect = 0;
  bool m_checking = false;  // a check's message box is open: leaving an edit for it is no new check
  // Set when leaving an edit failed its check: the OK click that took the focus from it keeps the dialog open.
  // Any other action clears it.
  bool m_keepOpen = false;
};

}  // namespace qv::settings
