#pragma once
// The model half of every dialog: the state of each control by its control id, and the dialog's logic, in plain
// C++. A thin Qt view (ControlBinder) shows the state and hands the user's actions back as the On... events; tests
// send the same events straight to the model and read the state back.
//
// A dialog derives from DialogModel, sets its controls up in OnInitDialog, reacts in the On... handlers and ends
// itself with EndDialog. It reaches message boxes, file dialogs and the deck through interfaces it is given, never
// through Qt.

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace qv::ui {

/// What a control shows. Which fields matter depends on the control: text for edits, labels and buttons; checked
/// for check boxes and radio buttons; items and selection (item indexes, ascending) for lists, combo boxes and
/// tab bars; value and range for sliders.
struct ControlState {
  std::string text;
  bool checked = false;
  bool enabled = true;
  bool visible = true;
  std::vector<std::string> items;
  std::vector<int> selection;
  /// Sliders: the position within [minimum, maximum].
  int value = 0;
  int minimum = 0;
  int maximum = 0;

  bool operator==(const ControlState&) const = default;
};

/// Ends of a dialog, as the buttons that usually end it.
enum DialogEnd : int {
  kEndOk = 1,
  kEndCancel = 2,
};

class DialogModel {
 public:
  virtual ~DialogModel() = default;

  // ---- Events from the view (or a test) ----

  /// Once, before the dialog shows.
  virtual void OnInitDialog() {}
  /// A button was pressed, or a check box or radio button toggled (its checked state is already stored).
  virtual void OnCommand(int id) { (void)id; }
  /// The user changed an edit's text (already stored).
  virtual void OnTextEdited(int id) { (void)id; }
  /// The user changed a list's or combo box's selection (already stored).
  virtual void OnSelectionChanged(int id) { (void)id; }
  /// The user moved a slider (its value is already stored).
  virtual void OnValueChanged(int id) { (void)id; }
  /// The user left an edit (it lost the focus, or Enter was pressed in it).
  virtual void OnEditLeft(int id) { (void)id; }
  /// An item of a list was double-clicked.
  virtual void OnDoubleClick(int id, int item) { (void)id, (void)item; }
  /// OK (Enter) and Cancel (Escape, the close box). The defaults end the dialog with that result.
  virtual void OnOk() { EndDialog(kEndOk); }
  virtual void OnCancel() { EndDialog(kEndCancel); }

  /// The view's way in: stores what the user did, then runs the matching event.
  void UserSetText(int id, const std::string& text);
  void UserSetCheck(int id, bool checked);
  void UserSetSelection(int id, std::vector<int> selection);
  void UserSetValue(int id, int value);

  // ---- State ----

  /// The control's state; a control never set reads as a default ControlState.
  [[nodiscard]] const ControlState& Control(int id) const;
  /// The first selected item of a list or combo, -1 when none is.
  [[nodiscard]] int Selected(int id) const;
  /// Every control set so far, by id.
  [[nodiscard]] const std::map<int, ControlState>& Controls() const { return m_controls; }

  void SetText(int id, std::string text);
  void SetCheck(int id, bool checked);
  /// A group of radio buttons: `chosen` on, the others off.
  void CheckRadio(std::initializer_list<int> group, int chosen);
  void Enable(int id, bool enabled);
  void Show(int id, bool visible);
  /// Replaces the items; the selection is cleared.
  void SetItems(int id, std::vector<std::string> items);
  /// Item indexes outside the list are dropped; the rest are kept ascending and once each.
  void SetSelection(int id, std::vector<int> selection);
  /// A slider's range; its value is moved into it.
  void SetRange(int id, int minimum, int maximum);
  /// A slider's position, moved into its range as a slider keeps it.
  void SetValue(int id, int value);

  /// Puts the keyboard focus on control `id` (an edit whose text was refused goes back to the user).
  void SetFocus(int id);
  /// The control that last asked for the focus (0: none), and how many times any control asked: the view moves
  /// the focus once per request.
  [[nodiscard]] int Focus() const { return m_focus; }
  [[nodiscard]] uint32_t FocusRequests() const { return m_focusRequests; }

  [[nodiscard]] const std::string& Caption() const { return m_caption; }
  void SetCaption(std::string caption);

  /// Ends the dialog; the view closes it when the current event is done.
  void EndDialog(int result);
  [[nodiscard]] std::optional<int> Result() const { return m_result; }

  /// Called after each change with the control id, or 0 for the caption and the end. One observer: the view.
  void SetObserver(std::function<void(int id)> observer) { m_observer = std::move(observer); }

 private:
  ControlState& Mutable(int id) { return m_controls[id]; }
  void Changed(int id);

  std::map<int, ControlState> m_controls;
  std::string m_caption;
  std::optional<int> m_result;
  int m_focus = 0;
  uint32_t m_focusRequests = 0;
  std::function<void(int id)> m_observer;
};

}  // namespace qv::ui
