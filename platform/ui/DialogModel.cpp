/*
 * Holds the state of a dialog's controls in one map by id and reports changes to a single
 * observer. User actions enter through the UserSet... methods, which store through the ordinary
 * setters, so the observer hears of the change before the matching On... handler runs. The setters
 * run no handler themselves, so a handler can call them without setting off further events.
 */
#include "platform/ui/DialogModel.h"

#include <algorithm>

namespace qv::ui {

// Looks up without inserting, so reading an unknown id adds nothing to Controls(); such reads
// share one static default.
const ControlState& DialogModel::Control(int id) const {
  static const ControlState kUnset;
  const auto it = m_controls.find(id);
  return it == m_controls.end() ? kUnset : it->second;
}

// Text equal to the stored text stops here, without a report or an event, so a view echoing back
// what it was just given starts no loop.
void DialogModel::UserSetText(int id, const std::string& text) {
  if (Control(id).text == text) return;
  SetText(id, text);
  OnTextEdited(id);
}

void DialogModel::UserSetCheck(int id, bool checked) {
  SetCheck(id, checked);
  OnCommand(id);
}

void DialogModel::UserSetSelection(int id, std::vector<int> selection) {
  SetSelection(id, std::move(selection));
  OnSelectionChanged(id);
}

void DialogModel::UserSetValue(int id, int value) {
  SetValue(id, value);
  OnValueChanged(id);
}

void DialogModel::SetText(int id, std::string text) {
  Mutable(id).text = std::move(text);
  Changed(id);
}

int DialogModel::Selected(int id) const {
  const std::vector<int>& selection = Control(id).selection;
  return selection.empty() ? -1 : selection.front();
}

void DialogModel::SetCheck(int id, bool checked) {
  Mutable(id).checked = checked;
  Changed(id);
}

void DialogModel::CheckRadio(std::initializer_list<int> group, int chosen) {
  for (int id : group) SetCheck(id, id == chosen);
}

void DialogModel::Enable(int id, bool enabled) {
  Mutable(id).enabled = enabled;
  Changed(id);
}

void DialogModel::Show(int id, bool visible) {
  Mutable(id).visible = visible;
  Changed(id);
}

void DialogModel::SetItems(int id, std::vector<std::string> items) {
  ControlState& control = Mutable(id);
  control.items = std::move(items);
  control.selection.clear();
  Changed(id);
}

void DialogModel::SetSelection(int id, std::vector<int> selection) {
  ControlState& control = Mutable(id);
  const int count = static_cast<int>(control.items.size());
  // Checked against the items stored now, so SetItems has to come first. With three items, {2, 0,
  // 2, 5} becomes {0, 2}; sorting precedes unique, which only drops neighbouring duplicates.
  std::erase_if(selection, [count](int item) { return item < 0 || item >= count; });
  std::sort(selection.begin(), selection.end());
  selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
  control.selection = std::move(selection);
  Changed(id);
}

void DialogModel::SetRange(int id, int minimum, int maximum) {
  ControlState& control = Mutable(id);
  control.minimum = minimum;
  // std::clamp needs minimum <= maximum, so a reversed range such as 5 to 3 collapses to 5 to 5.
  control.maximum = std::max(minimum, maximum);
  control.value = std::clamp(control.value, control.minimum, control.maximum);
  Changed(id);
}

void DialogModel::SetValue(int id, int value) {
  ControlState& control = Mutable(id);
  // Until SetRange is called the range is 0 to 0, and every value is stored as 0.
  control.value = std::clamp(value, control.minimum, control.maximum);
  Changed(id);
}

void DialogModel::SetFocus(int id) {
  m_focus = id;
  // Counted so that a repeated request for the same control still shows as a new one.
  ++m_focusRequests;
  Changed(id);
}

void DialogModel::SetCaption(std::string caption) {
  m_caption = std::move(caption);
  Changed(0);
}

void DialogModel::EndDialog(int result) {
  m_result = result;
  Changed(0);
}

void DialogModel::Changed(int id) {
  if (m_observer) m_observer(id);
}

}  // namespace qv::ui
