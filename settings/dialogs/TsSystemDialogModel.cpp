/*
 * Edits the transport-stream block: system rate, four PIDs, audio choice and PAT interval.
 * OnInitDialog copies the block into members and controls, texts are checked as their edits are
 * left, and OnOk checks the rest before it writes anything back. m_pids holds the last accepted
 * PIDs and shares its index with kPidEdits and kPidLabels. m_keepOpen carries a failed check from
 * OnEditLeft to the OK that may follow, and m_checking is set while a check's message box can be
 * open.
 */
#include "settings/dialogs/TsSystemDialogModel.h"

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

#include "settings/dialogs/DialogMessages.h"

namespace qv::settings {
namespace {

constexpr int kSystemMaximumUnits = 120;  // 12.0 Mbit/s
constexpr uint32_t kCaptionPid = 6000;
constexpr uint32_t kMessageBadPid = 8096;
constexpr uint32_t kMessagePidConflict = 8097;

/// The PAT / PMT interval items ("1", "2", "4" times a second) as 90 kHz ticks.
constexpr std::array<uint32_t, 3> kPatTicks = {90000, 45000, 22500};

std::string HexLabel(uint32_t pid) {
  char text[16];
  // Two digits at least: 5 gives "05h", 4096 gives "1000h". Eight digits, the h and the terminator
  // fit the buffer.
  std::snprintf(text, sizeof(text), "%02xh", static_cast<unsigned>(pid));
  return text;
}

/// A PID typed in decimal: digits only, every one of them checked.
std::optional<uint32_t> ParsePid(std::string_view text) {
  // Nine digits reach 999999999 at most, so the sum below cannot overflow 32 bits. The PID range
  // itself is checked in LeavePid.
  if (text.empty() || text.size() > 9) return std::nullopt;
  uint32_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

}  // namespace

TsSystemDialogModel::TsSystemDialogModel(SettingsDialog& dialog, ui::UiServices services)
    : m_dialog(&dialog),
      m_messages(services.messages, SettingsMessageLookup()),
      m_rate(*this, m_messages, {kIdAutoAdjust, kIdSystemRate, kIdSystemSlider}, kSystemMaximumUnits) {}

bool TsSystemDialogModel::TwoAudios() const {
  const SqvUiTsParam& ts = m_dialog->ioParam.tsParam;
  // A flag counts only when it is exactly 1.
  return ts.isAudio1 == 1 && ts.isAudio2 == 1;
}

void TsSystemDialogModel::OnInitDialog() {
  const SqvUiTsParam& ts = m_dialog->ioParam.tsParam;
  if (const auto caption = DialogCaption(DialogId::kSystemTs, m_dialog->request)) SetCaption(*caption);

  m_rate.Open(ts.udwSystemBitRate, ts.isAutoSystemBitRate != 0, ts.udwAutoSystemBitRate);
  // Open clears the VBR state, so this has to follow it. The rate loaded by Open stays the working
  // rate.
  if (Vbr()) m_rate.ShowVbr();

  // PMT, video, audio 1, audio 2: PidsDistinct and OnOk rely on this order.
  const std::array<uint32_t, 4> pids = {ts.udwPMTPID, ts.udwVideoPID, ts.udwAudio1PID, ts.udwAudio2PID};
  for (size_t i = 0; i < pids.size(); ++i) ShowPid(i, pids[i]);
  const bool two = TwoAudios();
  Enable(kIdAudio2Pid, two);
  for (const int id : {kIdSelectionGroup, kIdSelectMpeg, kIdSelectDolby}) Enable(id, two);
  SetText(kIdSingleAudioNote, "( Audio 1 PID is always applied in case of single audio )");
  // A value other than 0 or 1 leaves both buttons unchecked and goes back to the block unchanged
  // unless the user picks one.
  m_audioSelect = ts.udwAudioSelect;
  SetCheck(kIdSelectMpeg, m_audioSelect == 0);
  SetCheck(kIdSelectDolby, m_audioSelect == 1);

  SetItems(kIdPatInterval, {"1", "2", "4"});
  int patItem = 0;  // a value of no item shows, and is stored as, once a second
  for (size_t i = 0; i < kPatTicks.size(); ++i) {
    if (ts.udwPATCycle == kPatTicks[i]) patItem = static_cast<int>(i);
  }
  SetSelection(kIdPatInterval, {patItem});
}

void TsSystemDialogModel::ShowPid(size_t index, uint32_t pid) {
  m_pids[index] = pid;
  SetText(kPidEdits[index], std::to_string(pid));
  SetText(kPidLabels[index], HexLabel(pid));
}

void TsSystemDialogModel::Select(uint32_t index) {
  m_audioSelect = index;
  SetCheck(kIdSelectMpeg, index == 0);
  SetCheck(kIdSelectDolby, index == 1);
}

void TsSystemDialogModel::OnCommand(int id) {
  // A new action ends the hold left by a failed check, so that a later OK is not swallowed.
  m_keepOpen = false;
  if (id == kIdAutoAdjust) {
    m_rate.AutomaticToggled();
  } else if (id == kIdSelectMpeg) {
    Select(0);
  } else if (id == kIdSelectDolby) {
    Select(1);
  }
}

void TsSystemDialogModel::OnSelectionChanged(int) { m_keepOpen = false; }

void TsSystemDialogModel::OnTextEdited(int) { m_keepOpen = false; }

void TsSystemDialogModel::OnEditLeft(int id) {
  // The message box can take the focus from an edit and lead back here; without this return a
  // second check would start inside the first.
  if (m_checking) return;
  bool taken = true;
  if (id == kIdSystemRate) {
    m_checking = true;
    taken = m_rate.Leave();
    m_checking = false;
  }
  for (size_t i = 0; i < kPidEdits.size(); ++i) {
    if (id == kPidEdits[i]) taken = LeavePid(i);
  }
  // When a click on OK caused the focus change, OnOk comes next and must not close over the
  // refused text.
  if (!taken) m_keepOpen = true;
}

void TsSystemDialogModel::OnValueChanged(int id) {
  m_keepOpen = false;
  if (id == kIdSystemSlider) m_rate.SliderMoved();
}

bool TsSystemDialogModel::LeavePid(size_t index) {
  const auto pid = ParsePid(Control(kPidEdits[index]).text);
  if (pid && *pid >= kMinimumPid && *pid <= kMaximumPid) {
    // Rewrites the edit in plain form and renews the hex label: "0100" becomes 100 with "64h".
    ShowPid(index, *pid);
    return true;
  }
  m_checking = true;
  (void)m_messages.Show(kMessageBadPid, kCaptionPid, ui::MessageIcon::kWarning);
  m_checking = false;
  // The refused text is replaced by the last accepted PID, so the edit and m_pids agree again.
  ShowPid(index, m_pids[index]);
  SetFocus(kPidEdits[index]);
  return false;
}

bool TsSystemDialogModel::PidsDistinct() {
  const SqvUiTsParam& ts = m_dialog->ioParam.tsParam;
  const int audios = (ts.isAudio1 == 1 ? 1 : 0) + (ts.isAudio2 == 1 ? 1 : 0);
  // PMT and video always; audio 1 as soon as one audio is in use, whichever it is; audio 2 with both.
  const size_t used = audios == 0 ? 2 : audios == 1 ? 3 : 4;
  // Compares each pair once. With one audio in use the first three entries count, so audio 2 may
  // then repeat another PID.
  for (size_t i = 0; i < used; ++i) {
    for (size_t j = i + 1; j < used; ++j) {
      if (m_pids[i] == m_pids[j]) {
        (void)m_messages.Show(kMessagePidConflict, kCaptionPid, ui::MessageIcon::kWarning);
        return false;
      }
    }
  }
  return true;
}

void TsSystemDialogModel::OnOk() {
  if (m_keepOpen) {
    // The hold lasts for one OK; the next one runs the full checks.
    m_keepOpen = false;
    return;
  }
  // Texts typed but never checked (OK reached without leaving their edit) are checked now, not dropped.
  if (m_rate.Pending()) {
    m_checking = true;
    const bool taken = m_rate.Leave();
    m_checking = false;
    if (!taken) return;
  }
  for (size_t i = 0; i < kPidEdits.size(); ++i) {
    // ShowPid writes exactly this decimal form, so any difference means typing since the last
    // check. The first refusal ends OnOk, which limits it to one message.
    if (Control(kPidEdits[i]).text != std::to_string(m_pids[i]) && !LeavePid(i)) return;
  }
  // Compares m_pids, so it has to wait until the typed texts have been taken.
  if (!PidsDistinct()) return;

  SqvUiTsParam& ts = m_dialog->ioParam.tsParam;
  if (!Vbr()) {
    // With VBR video the rate controls are locked: the block keeps its values.
    ts.isAutoSystemBitRate = m_rate.Automatic() ? 1 : 0;
    ts.udwSystemBitRate = m_rate.Rate();
  }
  ts.udwPMTPID = m_pids[0];
  ts.udwVideoPID = m_pids[1];
  ts.udwAudio1PID = m_pids[2];
  ts.udwAudio2PID = m_pids[3];
  ts.udwAudioSelect = m_audioSelect;
  const auto& pat = Control(kIdPatInterval).selection;
  // Without a selection the first item counts, 90000 ticks; the item "2" stores 45000.
  ts.udwPATCycle = kPatTicks[pat.empty() ? 0 : static_cast<size_t>(pat.front())];
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
