/*
 * Moves a set of public fields into the dialog's controls and back. OnInitDialog fills the
 * controls from the fields; SaveControls copies them the other way when the dialog ends with OK or
 * Cancel, or when the 1 GB VOB box is clicked. The extension text has a path of its own: typed
 * edits and list choices both pass through OnTextEdited, which keeps the last fitting text in
 * m_acceptedExtension, and SaveControls reads that member instead of the control.
 */
#include "controller/CPropertiesDlg.h"

#include <algorithm>

#include "controller/Messages.h"
#include "platform/ui/NumberedMessages.h"

namespace qv::controller {

// The limit counts the prefix too, so each form leaves six characters for the extension itself: 8
// - 2, 7 - 1 and 6 - 0.
size_t ExtensionLimit(const std::string& text) {
  if (text.rfind("*.", 0) == 0) return 8;
  if (text.rfind(".", 0) == 0) return 7;
  return 6;
}

void CPropertiesDlg::OnInitDialog() {
  SetCaption("Properties");
  SetItems(kIdcBatchFolder, {batchFolder});
  SetSelection(kIdcBatchFolder, {0});
  SetText(kIdcBatchFolder, batchFolder);
  for (int id : {kIdcBatchFolder, kIdcBrowse, kIdcActionMode}) Show(id, false);
  Show(kIdcPal, isPalOffered != 0);
  Show(kIdcAc3TimeCode, boardType > 4);
  SetCheck(kIdcVtrControl, isVtrControl != 0);
  SetItems(kIdcActionMode, {"Real-Time Encodeing", "Off-Line Encodeing"});
  SetSelection(kIdcActionMode, {static_cast<int>(actionMode)});
  SetItems(kIdcExtension, {std::begin(kPropertiesExtensions), std::end(kPropertiesExtensions)});
  SetText(kIdcExtension, videoExtension);
  // The starting text counts as accepted without a length check; it is what a rejected first edit
  // falls back to.
  m_acceptedExtension = videoExtension;
  SetCheck(kIdcAllowVobOver1G, isAllowVobOver1G != 0);
  SetCheck(kIdcNtsc, videoStandard == 0);
  SetCheck(kIdcPal, videoStandard == 1);
  SetCheck(kIdcAc3TimeCode, isAc3TimeCode != 0);
  SetCheck(kIdcInfoFile, isInfoFile != 0);
}

void CPropertiesDlg::OnTextEdited(int id) {
  if (id != kIdcExtension) return;
  const std::string text = Control(kIdcExtension).text;
  const size_t limit = ExtensionLimit(text);
  if (text.size() <= limit) {
    m_acceptedExtension = text;
    return;
  }
  const std::string message = ui::NumberedMessages::Format(Message(kMesExtensionTooLong), static_cast<int>(limit));
  (void)ShowMessage(m_ui.messages, kMesExtensionTooLong, message, kMesProduct, ui::MessageIcon::kWarning);
  SetText(kIdcExtension, m_acceptedExtension);
}

void CPropertiesDlg::OnSelectionChanged(int id) {
  // A choice from the extension list is an edit of its text.
  if (id != kIdcExtension) return;
  const std::vector<int>& selection = Control(kIdcExtension).selection;
  const std::vector<std::string>& items = Control(kIdcExtension).items;
  // With nothing selected, or an index past the list, the text stays as it was.
  if (selection.empty() || selection.front() >= static_cast<int>(items.size())) return;
  SetText(kIdcExtension, items[static_cast<size_t>(selection.front())]);
  OnTextEdited(kIdcExtension);
}

void CPropertiesDlg::OnCommand(int id) {
  switch (id) {
    case kIdcNtsc:
    case kIdcPal:
      // The other button takes the opposite of the clicked one's state, so exactly one of the pair
      // ends up checked.
      SetCheck(id == kIdcNtsc ? kIdcPal : kIdcNtsc, !Control(id).checked);
      break;
    case kIdcAllowVobOver1G:
      SaveControls();
      break;
    case kIdcBrowse: {
      const auto folder = m_ui.files.ChooseFolder("Select Folder", Control(kIdcBatchFolder).text);
      if (!folder) break;
      ui::ControlState state = Control(kIdcBatchFolder);
      const int at = state.selection.empty() ? 0 : state.selection.front();
      // The folder goes in before the selected entry, or first when none is selected; the minimum
      // keeps the position inside the list.
      state.items.insert(state.items.begin() + std::min<size_t>(static_cast<size_t>(at), state.items.size()),
                         *folder);
      SetItems(kIdcBatchFolder, state.items);
      SetSelection(kIdcBatchFolder, {at});
      SetText(kIdcBatchFolder, *folder);
      break;
    }
    default:
      break;
  }
}

void CPropertiesDlg::SaveControls() {
  isVtrControl = Control(kIdcVtrControl).checked;
  batchFolder = Control(kIdcBatchFolder).text.substr(0, 259);
  const std::vector<int>& action = Control(kIdcActionMode).selection;
  actionMode = action.empty() ? 0 : static_cast<uint32_t>(action.front());
  // Takes the accepted text, so an edit that was rejected cannot reach the field.
  videoExtension = m_acceptedExtension;
  isAllowVobOver1G = Control(kIdcAllowVobOver1G).checked;
  // The PAL button alone decides; OnCommand keeps the NTSC button opposite to it.
  videoStandard = Control(kIdcPal).checked ? 1 : 0;
  isAc3TimeCode = Control(kIdcAc3TimeCode).checked;
  isInfoFile = Control(kIdcInfoFile).checked;
}

void CPropertiesDlg::OnOk() {
  SaveControls();
  EndDialog(ui::kEndOk);
}

void CPropertiesDlg::OnCancel() {
  SaveControls();
  EndDialog(ui::kEndCancel);
}

}  // namespace qv::controller
