#pragma once
// CTimeCode: time-code text "hh:mm:ss:ff" read and checked against a time-code mode. The settings library's
// time-code controls and entry-point list and the encoder controller's windows share this one class.

#include <cstdint>
#include <string>

#include "QvMpgRecords.h"

/// Binds to a time-code mode word that its owner keeps and may change between calls: 0 NTSC non-drop frame
/// (frames 0-29), 1 NTSC drop frame, 2 PAL (frames 0-24); any other value allows frames 0-29 as mode 0 does.
class CTimeCode {
 public:
  /// Results of Check.
  enum CheckResult : int {
    kValid = 0,
    kOutOfRange = 1,    // hours above 23, minutes or seconds above 59, frames above 29
    kDroppedFrame = 2,  // drop frame: frames 0 and 1 at second 0 of a minute not divisible by ten
    kPalFrame = 3,      // PAL: frames above 24
  };
  /// Results of Validate: Check's results moved up by one, after a text that does not parse.
  enum ValidateResult : int {
    kTextValid = 0,
    kTextUnreadable = 1,
    kTextOutOfRange = 2,
    kTextDroppedFrame = 3,
    kTextPalFrame = 4,
  };

  /// `mode` must outlive the object.
  explicit CTimeCode(const uint16_t& mode) : m_mode(&mode) {}

  /// 1 when the text, scanned as "%2d:%2d:%2d:%2d", gives four numbers, which are stored in *tc one byte each
  /// (cut to 8 bits, so "-1" becomes 255); 0 otherwise, and *tc is not written. Characters after the fourth number
  /// are not read. A NULL text does not parse.
  [[nodiscard]] int Parse(const char* text, SqvTimeCode* tc) const;
  /// The range test first, then the mode's frame rule.
  [[nodiscard]] CheckResult Check(const SqvTimeCode& tc) const;
  [[nodiscard]] ValidateResult Validate(const char* text) const;

  /// "hh:mm:ss:ff", two digits a field.
  [[nodiscard]] static std::string Format(const SqvTimeCode& tc);

  /// The 32-bit form that crosses the deck callbacks: hours in the low byte, then minutes, seconds and frames.
  [[nodiscard]] static uint32_t Pack(const SqvTimeCode& tc);
  [[nodiscard]] static SqvTimeCode Unpack(uint32_t word);

 private:
  const uint16_t* m_mode;
};
