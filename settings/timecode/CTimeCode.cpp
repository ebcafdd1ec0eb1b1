/*
 * Turns time-code text into four byte fields, tests them against the mode word as it stands at the
 * call, and converts them back to text or to one 32-bit word. Validate joins Parse and Check into
 * a single result. The static conversions check nothing and ignore the mode.
 */
#include "settings/timecode/CTimeCode.h"

#include <cstdio>

#include "QvMpgUIRecords.h"

int CTimeCode::Parse(const char* text, SqvTimeCode* tc) const {
  if (!text || !tc) return 0;
  // The scan's own rules are the format's: each field skips leading blanks and takes a sign and at most two
  // characters, so "1:2:3:4" and " 1: 2: 3: 4" read as 01:02:03:04 and "123:00:00:00" does not parse.
  int hours = 0, minutes = 0, seconds = 0, frames = 0;
  if (std::sscanf(text, "%2d:%2d:%2d:%2d", &hours, &minutes, &seconds, &frames) != 4) return 0;
  tc->bHour = static_cast<uint8_t>(hours);
  tc->bMinute = static_cast<uint8_t>(minutes);
  tc->bSecond = static_cast<uint8_t>(seconds);
  tc->bFrame = static_cast<uint8_t>(frames);
  return 1;
}

CTimeCode::CheckResult CTimeCode::Check(const SqvTimeCode& tc) const {
  if (tc.bHour > 23 || tc.bMinute > 59 || tc.bSecond > 59 || tc.bFrame > 29) return kOutOfRange;
  // 00:01:00:01 is refused, but 00:10:00:01 passes because 10 % 10 is 0.
  if (*m_mode == kQvUiTcDrop && tc.bMinute % 10 != 0 && tc.bSecond == 0 && tc.bFrame <= 1) return kDroppedFrame;
  if (*m_mode == kQvUiTcPal && tc.bFrame > 24) return kPalFrame;
  return kValid;
}

CTimeCode::ValidateResult CTimeCode::Validate(const char* text) const {
  SqvTimeCode tc{};
  if (!Parse(text, &tc)) return kTextUnreadable;
  const CheckResult check = Check(tc);
  // Relies on both enums keeping the same order: kPalFrame 3 becomes kTextPalFrame 4.
  return check == kValid ? kTextValid : static_cast<ValidateResult>(check + 1);
}

std::string CTimeCode::Format(const SqvTimeCode& tc) {
  // Unchecked bytes may need three digits: "255:255:255:255" is 15 characters, and the terminator
  // fills the 16.
  char text[16];
  std::snprintf(text, sizeof(text), "%.2d:%.2d:%.2d:%.2d", tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
  return text;
}

uint32_t CTimeCode::Pack(const SqvTimeCode& tc) {
  // 01:02:03:04 packs to 0x04030201.
  return static_cast<uint32_t>(tc.bHour) | static_cast<uint32_t>(tc.bMinute) << 8 |
         static_cast<uint32_t>(tc.bSecond) << 16 | static_cast<uint32_t>(tc.bFrame) << 24;
}

SqvTimeCode CTimeCode::Unpack(uint32_t word) {
  return SqvTimeCode{static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word >> 16),
                     static_cast<uint8_t>(word >> 24)};
}
