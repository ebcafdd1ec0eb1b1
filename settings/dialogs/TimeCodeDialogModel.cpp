/*
 * Fills one time-code edit from a fixed start value, a chosen history entry or the deck, and hands
 * the result on at OK. The sources all write to m_value, and OnOk reads it back from there. The
 * stored history and the caller's time code are written in OnOk alone, so Cancel leaves both
 * untouched.
 */
#include "settings/dialogs/TimeCodeDialogModel.h"

#include <algorithm>

#include "settings/SettingsProfile.h"
#include "settings/dialogs/DialogMessages.h"
#include "settings/timecode/CTimeCode.h"

namespace qv::settings {
namespace {

using ui::MessageButtons;
using ui::MessageIcon;

constexpr const char* kDefaultValue = "01:00:00:00";

/// Answers as a deck that was never connected when the dialog was given no callbacks at all.
const DeckCallbacks& DeckOf(const TimeCodeDialog& dialog) {
  // Static, so that the returned reference outlives the call.
  static const DeckCallbacks kUnregistered;
  return dialog.deck ? *dialog.deck : kUnregistered;
}

}  // namespace

TimeCodeDialogModel::TimeCodeDialogModel(TimeCodeDialog& dialog, ui::UiServices services)
    : m_dialog(&dialog),
      m_messages(services.messages, SettingsMessageLookup()),
      m_value(dialog.tcMode, timecode::TimeCodeEditOptions::Settings()) {}

void TimeCodeDialogModel::OnInitDialog() {
  SetCaption("Set Time-Code");
  SetItems(kIdHistory, TimeCodeHistory(m_dialog->purpose));
  m_value.SetText(kDefaultValue);
  // Purpose 2 does not offer the deck, even when VTR control is on.
  Enable(kIdGetCurrent, m_dialog->vtrControl != 0 && m_dialog->purpose != 2);
}

void TimeCodeDialogModel::OnCommand(int id) {
  if (id == kIdGetCurrent) GetCurrent();
}

void TimeCodeDialogModel::OnSelectionChanged(int id) {
  if (id != kIdHistory) return;
  const ui::ControlState& history = Control(kIdHistory);
  // The list can report an empty selection, and front() must not be called on one.
  if (history.selection.empty()) return;
  m_value.SetText(history.items[static_cast<size_t>(history.selection.front())]);
}

void TimeCodeDialogModel::GetCurrent() {
  const DeckCallbacks& deck = DeckOf(*m_dialog);
  int32_t status = 0;
  if (const int32_t result = deck.GetStatus(&status); result != 0) {
    (void)m_messages.ShowFormatted(40002, kCaptionFormat, MessageIcon::kWarning, MessageButtons::kOk,
                                   static_cast<unsigned>(result));
    return;
  }
  // Each pair of status values differs by 256 only (1 and 257, 7 and 263). In these states the
  // user gets a message and no time code is read.
  if (status == 1 || status == 257) {
    (void)m_messages.Show(40011, kCaptionFormat, MessageIcon::kWarning);
    return;
  }
  if (status == 7 || status == 263) {
    (void)m_messages.Show(40005, kCaptionFormat, MessageIcon::kWarning);
    return;
  }
  SqvTimeCode tc{};
  if (const int32_t result = deck.GetTc(&tc); result != 0) {
    (void)m_messages.ShowFormatted(40002, kCaptionFormat, MessageIcon::kWarning, MessageButtons::kOk,
                                   static_cast<unsigned>(result));
    return;
  }
  // Reached only when both deck calls succeeded, so a failure leaves the value the user had.
  m_value.SetText(CTimeCode::Format(tc));
}

void TimeCodeDialogModel::OnOk() {
  // The caller takes the four numbers as a time code: text the rules refuse is not handed on.
  if (!m_value.IsValid()) {
    // Returning without EndDialog keeps the dialog open for a correction.
    ShowInvalidTimeCode(m_messages, m_dialog->tcMode, m_value.Text());
    return;
  }
  // Formatting gives a value one spelling, so the erase below finds an earlier copy. Choosing the
  // third entry thus moves it to the front instead of listing it twice, and a new value in a full
  // list pushes out the last.
  const std::string value = CTimeCode::Format(m_value.GetTimeCode());
  std::vector<std::string> history = Control(kIdHistory).items;
  std::erase(history, value);
  history.insert(history.begin(), value);
  if (history.size() > kTimeCodeHistorySize) history.resize(kTimeCodeHistorySize);
  // A profile that cannot be written costs the history, not the user's choice.
  (void)WriteTimeCodeHistory(m_dialog->purpose, history);
  SetItems(kIdHistory, history);
  m_dialog->timeCode = m_value.GetTimeCode();
  EndDialog(ui::kEndOk);
}

}  // namespace qv::settings
