// CTimeCode: reading time-code text, the checks of the three modes, and the 32-bit form of the deck callbacks.

#include "settings/timecode/CTimeCode.h"

#include <gtest/gtest.h>

#include <string>

#include "QvMpgUIRecords.h"

namespace {

struct ParseCase {
  const char* text;
  int parsed;
  SqvTimeCode tc;  // what Parse stores when it reads four numbers
};

std::string Text(const SqvTimeCode& tc) {
  char text[16];
  std::snprintf(text, sizeof(text), "%d:%d:%d:%d", tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame);
  return text;
}

TEST(CTimeCodeParse, ReadsFourFieldsOfAtMostTwoCharacters) {
  const ParseCase kCases[] = {
      {"01:02:03:04", 1, {1, 2, 3, 4}},
      {"23:59:59:29", 1, {23, 59, 59, 29}},
      {"1:2:3:4", 1, {1, 2, 3, 4}},            // one digit a field is enough
      {" 1: 2: 3: 4", 1, {1, 2, 3, 4}},        // blanks before a field are skipped
      {"01:02:03:04 trailing", 1, {1, 2, 3, 4}},  // what follows the fourth field is not read
      {"99:99:99:99", 1, {99, 99, 99, 99}},    // reading does not check ranges
      {"-1:00:00:00", 1, {255, 0, 0, 0}},      // a sign counts within the two characters; stored in 8 bits
      {"123:00:00:00", 0, {}},                 // a third digit stands where the colon must be
      {"01:02:03", 0, {}},                     // three fields
      {"01-02-03-04", 0, {}},                  // not colons
      {"ab:cd:ef:gh", 0, {}},
      {"", 0, {}},
      {"01:02:03:", 0, {}},
  };
  const uint16_t mode = kQvUiTcNonDrop;
  const CTimeCode code(mode);
  for (const ParseCase& c : kCases) {
    SCOPED_TRACE(c.text);
    SqvTimeCode tc{7, 7, 7, 7};
    EXPECT_EQ(c.parsed, code.Parse(c.text, &tc));
    // A text that does not parse leaves the time code as it was.
    EXPECT_EQ(Text(c.parsed ? c.tc : SqvTimeCode{7, 7, 7, 7}), Text(tc));
  }
  SqvTimeCode tc{};
  EXPECT_EQ(0, code.Parse(nullptr, &tc));
}

struct CheckCase {
  uint16_t mode;
  SqvTimeCode tc;
  CTimeCode::CheckResult result;
};

TEST(CTimeCodeCheck, RangesComeFirstThenTheModesFrameRule) {
  const CheckCase kCases[] = {
      // Limits of every field, in every mode.
      {kQvUiTcNonDrop, {0, 0, 0, 0}, CTimeCode::kValid},
      {kQvUiTcNonDrop, {23, 59, 59, 29}, CTimeCode::kValid},
      {kQvUiTcNonDrop, {24, 0, 0, 0}, CTimeCode::kOutOfRange},
      {kQvUiTcNonDrop, {0, 60, 0, 0}, CTimeCode::kOutOfRange},
      {kQvUiTcNonDrop, {0, 0, 60, 0}, CTimeCode::kOutOfRange},
      {kQvUiTcNonDrop, {0, 0, 0, 30}, CTimeCode::kOutOfRange},
      {kQvUiTcPal, {0, 0, 0, 30}, CTimeCode::kOutOfRange},  // the range test, not the PAL one, answers first
      {kQvUiTcDrop, {24, 1, 0, 0}, CTimeCode::kOutOfRange},  // likewise before the drop-frame rule
      // Drop frame: frames 0 and 1 do not exist at second 0 of minutes not divisible by ten.
      {kQvUiTcDrop, {0, 1, 0, 0}, CTimeCode::kDroppedFrame},
      {kQvUiTcDrop, {0, 1, 0, 1}, CTimeCode::kDroppedFrame},
      {kQvUiTcDrop, {0, 59, 0, 1}, CTimeCode::kDroppedFrame},
      {kQvUiTcDrop, {0, 1, 0, 2}, CTimeCode::kValid},
      {kQvUiTcDrop, {0, 1, 1, 0}, CTimeCode::kValid},
      {kQvUiTcDrop, {0, 10, 0, 0}, CTimeCode::kValid},
      {kQvUiTcDrop, {0, 0, 0, 0}, CTimeCode::kValid},
      {kQvUiTcDrop, {0, 1, 0, 29}, CTimeCode::kValid},
      {kQvUiTcNonDrop, {0, 1, 0, 0}, CTimeCode::kValid},  // no such rule without drop frame
      // PAL: 25 frames.
      {kQvUiTcPal, {0, 0, 0, 24}, CTimeCode::kValid},
      {kQvUiTcPal, {0, 0, 0, 25}, CTimeCode::kPalFrame},
      {kQvUiTcPal, {0, 1, 0, 0}, CTimeCode::kValid},
      // Other modes allow frames 0-29 as the non-drop mode does.
      {kQvUiTcNotFixed, {0, 1, 0, 0}, CTimeCode::kValid},
      {kQvUiTcNotFixed, {0, 0, 0, 29}, CTimeCode::kValid},
      {kQvUiTcNotFixed, {0, 0, 0, 30}, CTimeCode::kOutOfRange},
      {77, {0, 0, 0, 27}, CTimeCode::kValid},
  };
  for (const CheckCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << Text(c.tc));
    const CTimeCode code(c.mode);
    EXPECT_EQ(c.result, code.Check(c.tc));
  }
}

struct ValidateCase {
  uint16_t mode;
  const char* text;
  CTimeCode::ValidateResult result;
};

TEST(CTimeCodeValidate, MovesTheCheckUpByOneAfterTheUnreadableText) {
  const ValidateCase kCases[] = {
      {kQvUiTcNonDrop, "01:00:00:00", CTimeCode::kTextValid},
      {kQvUiTcNonDrop, "not a time code", CTimeCode::kTextUnreadable},
      {kQvUiTcNonDrop, "25:00:00:00", CTimeCode::kTextOutOfRange},
      {kQvUiTcNonDrop, "-1:00:00:00", CTimeCode::kTextOutOfRange},
      {kQvUiTcDrop, "00:01:00:00", CTimeCode::kTextDroppedFrame},
      {kQvUiTcDrop, "00:10:00:00", CTimeCode::kTextValid},
      {kQvUiTcPal, "00:00:00:25", CTimeCode::kTextPalFrame},
      {kQvUiTcPal, "00:00:00:24", CTimeCode::kTextValid},
  };
  for (const ValidateCase& c : kCases) {
    SCOPED_TRACE(testing::Message() << "mode " << c.mode << " " << c.text);
    const CTimeCode code(c.mode);
    EXPECT_EQ(c.result, code.Validate(c.text));
  }
}

TEST(CTimeCodeMode, FollowsTheOwnersModeWord) {
  uint16_t mode = kQvUiTcNonDrop;
  const CTimeCode code(mode);
  EXPECT_EQ(CTimeCode::kTextValid, code.Validate("00:01:00:00"));
  mode = kQvUiTcDrop;
  EXPECT_EQ(CTimeCode::kTextDroppedFrame, code.Validate("00:01:00:00"));
}

TEST(CTimeCodePack, HoursInTheLowByte) {
  const SqvTimeCode tc{0x01, 0x02, 0x03, 0x04};
  EXPECT_EQ(0x04030201u, CTimeCode::Pack(tc));
  const SqvTimeCode back = CTimeCode::Unpack(0x1D3B3B17);  // 23:59:59:29
  EXPECT_EQ("23:59:59:29", Text(back));
  EXPECT_EQ(0x1D3B3B17u, CTimeCode::Pack(back));
}

TEST(CTimeCodeFormat, TwoDigitsAField) {
  EXPECT_EQ("00:00:00:00", CTimeCode::Format(SqvTimeCode{0, 0, 0, 0}));
  EXPECT_EQ("23:59:59:29", CTimeCode::Format(SqvTimeCode{23, 59, 59, 29}));
  EXPECT_EQ("01:02:03:04", CTimeCode::Format(SqvTimeCode{1, 2, 3, 4}));
}

}  // namespace
