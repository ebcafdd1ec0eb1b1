/*
 * Keeps a fixed-width time code and the selected digit in step while keys, wheel, arrows and drops
 * edit it. Typing overwrites one digit once DigitAllowed accepts it, stepping rebuilds the text
 * from its numbers, and text from outside replaces it whole, checked by CTimeCode or, in SetText,
 * unchecked. Normalize comes first in Type and Step, because one writes at the caret's index and
 * the other derives its field from it. Changed comes last, when text and selection agree again.
 */
#include "settings/timecode/TimeCodeEditModel.h"

#include <cstdio>

namespace qv::timecode {
namespace {

bool IsColon(int position) { return position % 3 == 2; }

int TwoDigits(const std::string& text, int position) {
  if (static_cast<int>(text.size()) < position + 2) return 0;
  const char high = text[position];
  const char low = text[position + 1];
  if (high < '0' || high > '9' || low < '0' || low > '9') return 0;
  return (high - '0') * 10 + (low - '0');
}

char At(const std::string& text, int position) {
  return position >= 0 && position < static_cast<int>(text.size()) ? text[position] : '\0';
}

// Both ends are tested in either direction, so a value that starts outside the range lands on an
// end too: with low 2 and high 29, 0 stepped up gives 2, since 1 is still too low, and 2 stepped
// down gives 29.
int Wrapped(int value, int direction, int low, int high) {
  const int next = value + direction;
  if (direction > 0) return (next > high || next < low) ? low : next;
  return (next < low || next > high) ? high : next;
}

}  // namespace

TimeCodeEditModel::TimeCodeEditModel(uint16_t tcMode, TimeCodeEditOptions options)
    : m_mode(tcMode), m_options(options), m_text(options.noFrames ? "00:00:00" : "00:00:00:00") {}

bool TimeCodeEditModel::SetTimeCode(std::string_view text) {
  // CTimeCode takes a C string, and a string_view need not end in a zero byte.
  const std::string copy(text);
  const CTimeCode check(m_mode);
  SqvTimeCode tc{};
  if (check.Validate(copy.c_str()) != CTimeCode::kTextValid || !check.Parse(copy.c_str(), &tc)) return false;
  // The two-digit form, whatever blanks or trailing characters the scan let through.
  std::string formatted = CTimeCode::Format(tc);
  if (m_options.noFrames) formatted.resize(8);
  m_text = std::move(formatted);
  m_selStart = 0;
  m_selLength = 0;
  Changed();
  return true;
}

void TimeCodeEditModel::SetText(std::string_view text) {
  const size_t limit = m_options.noFrames ? 8 : 11;
  m_text = std::string(text.substr(0, limit));
  m_selStart = 0;
  m_selLength = 0;
  Changed();
}

SqvTimeCode TimeCodeEditModel::GetTimeCode() const {
  SqvTimeCode tc{};
  tc.bHour = static_cast<uint8_t>(TwoDigits(m_text, 0));
  tc.bMinute = static_cast<uint8_t>(TwoDigits(m_text, 3));
  tc.bSecond = static_cast<uint8_t>(TwoDigits(m_text, 6));
  tc.bFrame = m_options.noFrames ? 0 : static_cast<uint8_t>(TwoDigits(m_text, 9));
  return tc;
}

bool TimeCodeEditModel::IsValid() const {
  const CTimeCode check(m_mode);
  return check.Validate(m_text.c_str()) == CTimeCode::kTextValid;
}

void TimeCodeEditModel::Click(int position) {
  m_selStart = position;
  m_selLength = 0;
  Normalize();
  Changed();
}

void TimeCodeEditModel::Select(int start, int length) {
  m_selStart = start;
  m_selLength = length;
  Changed();
}

// Skips the colon before clamping: 2 becomes 3, and 11, which also counts as a colon place,
// becomes 12 and then 10. Whatever the length was, one digit ends up selected.
void TimeCodeEditModel::Normalize() {
  int position = m_selStart;
  if (position < 0) position = 0;
  if (IsColon(position)) ++position;
  if (position > LastPosition()) position = LastPosition();
  m_selStart = position;
  if (m_selLength != 1) m_selLength = 1;
}

void TimeCodeEditModel::SelectDigit(int position) {
  m_selStart = position;
  m_selLength = 1;
}

// Drop-frame counting leaves out frames 00 and 01 at the start of each minute except every tenth:
// true for 1 minute 0 seconds, false for 10 minutes 0 seconds.
bool TimeCodeEditModel::DropFrameMinuteStart(int minutes, int seconds) const {
  return m_mode == kQvUiTcDrop && minutes % 10 != 0 && seconds == 0;
}

bool TimeCodeEditModel::DigitAllowed(int position, char digit) const {
  if (!m_options.noFrames) {
    if (position == 0 && digit > '2') return false;
    if (position == 1 && At(m_text, 0) == '2' && digit > '3') return false;
  }
  if ((position == 3 || position == 6) && digit > '5') return false;
  if (m_options.noFrames) return true;
  if (position == 9 && digit > '2') return false;
  if (position == 9 || position == 10) {
    // The frame the digit would make: drop frame has no frames 00 and 01 at a minute's start, PAL no frame
    // above 24.
    const char high = position == 9 ? digit : At(m_text, 9);
    // A short text gives '\0' here, which also passes the test against '1'; the test against '0'
    // keeps a missing digit from counting as frame 00 or 01.
    const char low = position == 10 ? digit : At(m_text, 10);
    if ((position == 10 || m_options.dropFrameAtBothDigits) &&
        DropFrameMinuteStart(TwoDigits(m_text, 3), TwoDigits(m_text, 6)) && high == '0' && low <= '1' &&
        low >= '0') {
      return false;
    }
    if (position == 10 && m_mode == kQvUiTcPal && high == '2' && low > '4') return false;
  }
  return true;
}

bool TimeCodeEditModel::Type(char c) {
  if (c < '0' || c > '9') return false;
  Normalize();
  const int position = m_selStart;
  // Typing only overwrites, so a text that SetText left short is not extended. A refusal is still
  // reported, because Normalize may have moved the caret.
  if (position >= static_cast<int>(m_text.size()) || !DigitAllowed(position, c)) {
    Changed();
    return false;
  }
  m_text[position] = c;
  // From 1 the caret skips the colon and lands on 3; from the last digit it stays where it is.
  int next = position + 1;
  if (IsColon(next)) ++next;
  SelectDigit(std::min(next, LastPosition()));
  Changed();
  return true;
}

bool TimeCodeEditModel::Key(EditKey key) {
  switch (key) {
    case EditKey::kHome:
      SelectDigit(0);
      break;
    case EditKey::kEnd:
      SelectDigit(LastPosition());
      break;
    case EditKey::kLeft: {
      Normalize();
      int previous = m_selStart - 1;
      if (previous >= 0 && IsColon(previous)) --previous;
      SelectDigit(std::max(previous, 0));
      break;
    }
    case EditKey::kRight: {
      Normalize();
      int next = m_selStart + 1;
      if (IsColon(next)) ++next;
      SelectDigit(std::min(next, LastPosition()));
      break;
    }
    case EditKey::kUp:
    case EditKey::kDown:
      if (!m_options.arrowKeysStep) return false;
      Step(key == EditKey::kUp ? 1 : -1);
      return true;
    case EditKey::kDelete:
    case EditKey::kBackspace:
    case EditKey::kInsert:
      // Swallowed without effect: removing or inserting a character would shift the colons off the
      // positions the rules count on.
      return true;
    case EditKey::kEscape:
      return m_options.swallowEscape;
    case EditKey::kOther:
      return false;
  }
  Changed();
  return true;
}

void TimeCodeEditModel::Wheel(int delta) {
  // Tested before Step, whose Normalize would move a caret on a colon into the next field. Only
  // the sign of delta counts, so a large turn is still one step.
  if (delta == 0 || IsColon(m_selStart)) return;
  const bool forward = delta > 0;
  Step(forward == m_options.wheelForwardLowers ? -1 : 1);
}

int TimeCodeEditModel::Field(int position) const { return position / 3; }

void TimeCodeEditModel::Step(int direction) {
  Normalize();
  int hours = TwoDigits(m_text, 0);
  int minutes = TwoDigits(m_text, 3);
  int seconds = TwoDigits(m_text, 6);
  int frames = m_options.noFrames ? 0 : TwoDigits(m_text, 9);
  const int field = Field(m_selStart);
  switch (field) {
    case 0:
      hours = Wrapped(hours, direction, 0, 23);
      break;
    case 1:
      minutes = Wrapped(minutes, direction, 0, 59);
      break;
    case 2:
      seconds = Wrapped(seconds, direction, 0, 59);
      break;
    default:
      switch (m_mode) {
        case kQvUiTcNonDrop:
          frames = Wrapped(frames, direction, 0, 29);
          break;
        case kQvUiTcDrop:
          // At 00:01:00 the range starts at 2, so 29 stepped up gives 02 instead of 00.
          frames = Wrapped(frames, direction, DropFrameMinuteStart(minutes, seconds) ? 2 : 0, 29);
          break;
        case kQvUiTcPal:
          frames = Wrapped(frames, direction, 0, 24);
          break;
        default:
          if (m_options.stepFramesInOtherModes) frames = Wrapped(frames, direction, 0, 29);
          break;
      }
      break;
  }
  char text[16];
  if (m_options.noFrames) {
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d", hours, minutes, seconds);
  } else {
    std::snprintf(text, sizeof(text), "%02d:%02d:%02d:%02d", hours, minutes, seconds, frames);
  }
  m_text = text;
  // Selects the whole field. The next typed digit replaces its tens, as Normalize keeps this start
  // and cuts the length to 1.
  m_selStart = field * 3;
  m_selLength = 2;
  Changed();
}

void TimeCodeEditModel::DragStarted() {
  m_savedStart = m_selStart;
  m_savedLength = m_selLength;
}

void TimeCodeEditModel::DragFinished(bool moved) {
  // The text stays even after a move; only the selection differs.
  if (moved && m_options.clearSelectionAfterMove) {
    m_selLength = 0;
  } else {
    m_selStart = m_savedStart;
    m_selLength = m_savedLength;
  }
  Changed();
}

void TimeCodeEditModel::Changed() {
  if (m_observer) m_observer();
}

}  // namespace qv::timecode
