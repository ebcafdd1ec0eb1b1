#pragma once
// The state and rules of a time-code edit control, in plain C++: the text "hh:mm:ss:ff" (or "hh:mm:ss" without
// frames) typed over digit by digit, the caret kept on the digit positions, per-position digit limits with the
// drop-frame and PAL frame rules, stepping of the field under the caret with wrap-around, and text dropped or set
// from outside taken only when it is a valid time code. CTimeCodeEdit is its Qt view; tests drive it directly.
//
// The settings library's dialogs and the encoder controller's windows use the same control with a few
// differences, chosen by TimeCodeEditOptions.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "QvMpgUIRecords.h"
#include "settings/timecode/CTimeCode.h"

namespace qv::timecode {

struct TimeCodeEditOptions {
  /// The text is "hh:mm:ss" (a duration): the caret stops at position 7 and typed hours are not limited.
  bool noFrames = false;
  /// A forward wheel rotation lowers the field (the controller's windows); otherwise it raises it.
  bool wheelForwardLowers = false;
  /// The Up and Down keys step the field as the spin arrows do.
  bool arrowKeysStep = true;
  /// In a time-code mode above 2 the frames step over 0-29 as in mode 0; otherwise they stay as they are.
  bool stepFramesInOtherModes = true;
  /// Escape is swallowed instead of going on to the window (a dialog's Cancel).
  bool swallowEscape = false;
  /// After the text was dragged away with a move, the selection is cleared rather than restored.
  bool clearSelectionAfterMove = true;
  /// Drop frame refuses a frame 00 or 01 at a minute's start from either frame digit; otherwise only the units
  /// digit (position 10) is refused, and a tens digit '0' typed over 01 is taken.
  bool dropFrameAtBothDigits = true;

  /// The settings library's dialogs: spin and arrow keys, frames stepped in every mode.
  static TimeCodeEditOptions Settings() { return {}; }
  /// The encoder controller's windows.
  static TimeCodeEditOptions Controller(bool noFrames) {
    TimeCodeEditOptions options;
    options.noFrames = noFrames;
    options.wheelForwardLowers = true;
    options.arrowKeysStep = false;
    options.stepFramesInOtherModes = false;
    options.swallowEscape = true;
    options.clearSelectionAfterMove = false;
    options.dropFrameAtBothDigits = false;
    return options;
  }
};

/// Keys that the control acts on; everything else is kOther.
enum class EditKey : uint8_t { kHome, kEnd, kLeft, kRight, kUp, kDown, kDelete, kBackspace, kEscape, kInsert, kOther };

class TimeCodeEditModel {
 public:
  /// Starts as "00:00:00:00" ("00:00:00") with the caret on position 0.
  explicit TimeCodeEditModel(uint16_t tcMode = kQvUiTcNonDrop, TimeCodeEditOptions options = {});

  /// The time-code mode (0 NTSC non-drop, 1 drop frame, 2 PAL; others as TimeCodeEditOptions says).
  void SetMode(uint16_t tcMode) { m_mode = tcMode; }
  [[nodiscard]] uint16_t Mode() const { return m_mode; }
  [[nodiscard]] const TimeCodeEditOptions& Options() const { return m_options; }

  // ---- Text ----

  [[nodiscard]] const std::string& Text() const { return m_text; }
  /// Takes the text when it is a valid time code in the control's mode, written in the two-digit form (cut to
  /// "hh:mm:ss" without frames); returns false and changes nothing otherwise.
  bool SetTimeCode(std::string_view text);
  /// Takes the text unchecked, cut to 11 characters (8 without frames).
  void SetText(std::string_view text);
  /// The numbers at positions 0, 3, 6 and 9 (frames 0 without frames); a field that is not two digits reads 0.
  [[nodiscard]] SqvTimeCode GetTimeCode() const;
  /// The text is a valid time code in the control's mode.
  [[nodiscard]] bool IsValid() const;

  // ---- Selection: the caret is its start ----

  [[nodiscard]] int SelectionStart() const { return m_selStart; }
  [[nodiscard]] int SelectionLength() const { return m_selLength; }
  /// Where the user put the caret (a click): moved off a colon and onto the digit there, selected.
  void Click(int position);
  /// The selection as the user left it (a mouse drag over the text), taken as it is.
  void Select(int start, int length);
  /// The last digit position: 10, or 7 without frames.
  [[nodiscard]] int LastPosition() const { return m_options.noFrames ? 7 : 10; }

  // ---- The user's input ----

  /// A typed character. Only digits act; a digit that breaks its position's limit is refused. True when the text
  /// changed.
  bool Type(char c);
  /// A key. True when the control used or swallowed it; false sends it to the control's default handling.
  bool Key(EditKey key);
  /// A wheel rotation; positive `delta` is forward. Nothing happens with the caret on a colon.
  void Wheel(int delta);
  /// The spin arrows: +1 raises the field under the caret by one, -1 lowers it, with wrap-around.
  void Step(int direction);

  // ---- Drag and drop ----

  /// The text a drag from this control offers (none when the control is empty).
  [[nodiscard]] const std::string& DragText() const { return m_text; }
  /// Before the drag starts: keeps the selection to restore afterwards.
  void DragStarted();
  /// After it ended with `moved` true when the target took it with a move.
  void DragFinished(bool moved);
  /// Text dropped on the control: as SetTimeCode.
  bool Drop(std::string_view text) { return SetTimeCode(text); }

  /// Called after every change of the text or the selection. One observer: the view.
  void SetObserver(std::function<void()> observer) { m_observer = std::move(observer); }

 private:
  void Normalize();
  void SelectDigit(int position);
  [[nodiscard]] bool DigitAllowed(int position, char digit) const;
  [[nodiscard]] int Field(int position) const;
  [[nodiscard]] bool DropFrameMinuteStart(int minutes, int seconds) const;
  void Changed();

  uint16_t m_mode;
  TimeCodeEditOptions m_options;
  std::string m_text;
  int m_selStart = 0;
  int m_selLength = 0;
  int m_savedStart = 0;
  int m_savedLength = 0;
  std::function<void()> m_observer;
};

}  // namespace qv::timecode
