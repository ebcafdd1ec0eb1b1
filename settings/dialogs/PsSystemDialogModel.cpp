/*
 * Edits the program stream block of ioParam: system rate, video and audio stream identifiers, and
 * a pack size carried along unseen. OnInitDialog turns the stored values into list positions and
 * OnOk turns them back, writing only after the rate has been accepted. The rate controls are left
 * to m_rate, which the event handlers call. Two flags order the events around it: m_checking stops
 * a check from starting inside another, and m_keepOpen makes one OK do nothing after a refused
 * rate.
 */
#include "settings/dialogs/PsSystemDialogModel.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "settings/dialogs/DialogMessages.h"

namespace qv::settings {
namespace {

constexpr int kSystemMaximumUnits = 140;  // 14.0 Mbit/s
constexpr uint32_t kFirstVideoId = 0xE0;
constexpr uint32_t kLastVideoId = 0xEF;
constexpr uint32_t kFirstAudioId = 0xC0;
constexpr uint32_t kLastAudioId = 0xDF;
constexpr uint32_t kDolbyAudioId = 0xBD;
constexpr uint16_t kDolbyDigitalFormat = 2;
constexpr uint32_t kFirstDolbyModel = 5;
constexpr int16_t kLargePack = 4096;
constexpr int16_t kSmallPack = 2048;

// 0xE0 becomes "E0 h": four characters and the terminator, well within the buffer.
std::string IdItem(uint32_t id) {
  char text[8];
  std::snprintf(text, sizeof(text), "%02X h", static_cast<unsigned>(id));
  return text;
}

}  // namespace

// m_rate is handed m_messages, and members are initialised in the order of their declaration, so
// m_messages has to be declared first.
PsSystemDialogModel::PsSystemDialogModel(SettingsDialog& dialog, ui::UiServices services)
    : m_dialog(&dialog),
      m_messages(services.messages, SettingsMessageLookup()),
      m_rate(*this, m_messages, {kIdAutoAdjust, kIdSystemRate, kIdSystemSlider}, kSystemMaximumUnits) {}

// Both must hold, the model and the audio format; the answer decides the extra list entry, its
// selection and whether the list is enabled.
bool PsSystemDialogModel::DolbyItem() const {
  return m_dialog->context.modelIndex >= kFirstDolbyModel && m_dialog->context.audioFormat == kDolbyDigitalFormat;
}

void PsSystemDialogModel::OnInitDialog() {
  const SqvUiPsParam& ps = m_dialog->ioParam.psParam;
  if (const auto caption = DialogCaption(DialogId::kSystemPs, m_dialog->request)) SetCaption(*caption);

  m_rate.Open(ps.udwSystemBitRate, ps.isAutoSystemBitRate != 0, ps.udwAutoSystemBitRate);

  std::vector<std::string> videoIds;
  for (uint32_t id = kFirstVideoId; id <= kLastVideoId; ++id) videoIds.push_back(IdItem(id));
  SetItems(kIdVideoId, std::move(videoIds));
  const uint32_t videoId = ps.udwVideoID;
  // 0xE3 selects item 3. A value outside E0 to EF selects item 0, so OK replaces it with E0.
  SetSelection(kIdVideoId,
               {videoId >= kFirstVideoId && videoId <= kLastVideoId ? static_cast<int>(videoId - kFirstVideoId) : 0});

  std::vector<std::string> audioIds;
  for (uint32_t id = kFirstAudioId; id <= kLastAudioId; ++id) audioIds.push_back(IdItem(id));
  // C0 to DF fill items 0 to 31, so this entry is item 32. kDolbyAudioItem has to match that
  // position for the selection and for OnOk.
  if (DolbyItem()) audioIds.push_back(IdItem(kDolbyAudioId));
  SetItems(kIdAudioId, std::move(audioIds));
  const uint32_t audioId = ps.udwAudioID;
  int audioItem = 0;  // also for 0xBD when the page has no Dolby Digital item
  if (DolbyItem()) {
    // Dolby Digital audio goes out as private stream 1, whatever the block held.
    audioItem = kDolbyAudioItem;
  } else if (audioId >= kFirstAudioId && audioId <= kLastAudioId) {
    audioItem = static_cast<int>(audioId - kFirstAudioId);
  }
  SetSelection(kIdAudioId, {audioItem});
  Enable(kIdAudioId, !DolbyItem());

  // The multiplex settings the page does not offer: shown nowhere, changed by nobody. The pack size goes back
  // through its check box: 4096 or 2048, never a size the board cannot use.
  SetCheck(kIdRateControl, ps.isSystemRateControl != 0);
  SetCheck(kIdCopyright, ps.isCopyright != 0);
  // Any stored size other than 4096 leaves the box clear and is written back as 2048.
  SetCheck(kIdPackSize, ps.wPackSize == kLargePack);
  SetCheck(kIdProgramStream, true);
  SetCheck(kIdTransportStream, false);
  for (const int id : {kIdRateControl, kIdCopyright, kIdPackSize, kIdStreamType, kIdProgramStream,
                       kIdTransportStream}) {
    Show(id, false);
    Enable(id, false);
  }
}

void PsSystemDialogModel::OnCommand(int id) {
  m_keepOpen = false;
  if (id == kIdAutoAdjust) m_rate.AutomaticToggled();
}

void PsSystemDialogModel::OnSelectionChanged(int) { m_keepOpen = false; }

void PsSystemDialogModel::OnTextEdited(int) { m_keepOpen = false; }

void PsSystemDialogModel::OnEditLeft(int id) {
  // A message box raised by the check takes the focus from the edit, which reports it as left once
  // more; m_checking ends that second call at once.
  if (m_checking || id != kIdSystemRate) return;
  m_checking = true;
  // The same key press or click may go on to OK, so the refusal is remembered for OnOk.
  if (!m_rate.Leave()) m_keepOpen = true;
  m_checking = false;
}

void PsSystemDialogModel::OnValueChanged(int id) {
  m_keepOpen = false;
  if (id == kIdSystemSlider) m_rate.SliderMoved();
}

void PsSystemDialogModel::OnOk() {
  // Swallows a single OK and clears the flag, so the next one goes through.
  if (m_keepOpen) {
    m_keepOpen = false;
    return;
  }
  // A text typed but never checked (OK reached without leaving the edit) is checked now, not dropped.
  if (m_rate.Pending()) {
    m_checking = true;
    // Guarded as in OnEditLeft, because a message shown here also takes the focus from the edit.
    // On a refusal nothing has been written yet and the dialog stays open.
    const bool taken = m_rate.Leave();
    m_checking = false;
    if (!taken) return;
  }
  SqvUiPsParam& ps = m_dialog->ioParam.psParam;
  ps.isAutoSystemBitRate = m_rate.Automatic() ? 1 : 0;
  ps.udwSystemBitRate = m_rate.Rate();
  // Selected can be negative when nothing is chosen; max turns that into item 0, hence E0 here and
  // C0 for audio.
  ps.udwVideoID = kFirstVideoId + static_cast<uint32_t>(std::max(Selected(kIdVideoId), 0));
  const int audioItem = std::max(Selected(kIdAudioId), 0);
  // 0xBD lies outside the run from C0, so its item is translated by itself; item 5 gives C5.
  ps.udwAudioID = audioItem == kDolbyAudioItem ? kDolbyAudioId : kFirstAudioId + static_cast<uint32_t>(audioItem);
  ps.wPackSize = Control(kIdPackSize).checked ? kLargePack : kSmallPack;
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
