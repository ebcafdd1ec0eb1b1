/*
 * Plays keys, wheel turns, spin steps and clicks into a time code edit and checks the text and the
 * selection they leave. Key behaviour is held in tables of KeyCase rows: RunCases builds a new
 * model for each row, loads the start text, lets Play turn the key string into calls on the model
 * and compares the outcome. The options passed with a table choose the settings form or the
 * controller's form, which treat some of the same keys differently. The remaining tests call the
 * model directly for return values, validation, numeric reading and dragging.
 */
#include "settings/timecode/TimeCodeEditModel.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace qv::timecode {
namespace {

// A key sequence: characters are typed; <Home> <End> <Left> <Right> <Up> <Down> <Del> <BS> <Esc> <Ins> press keys,
// <W+> and <W-> turn the wheel forward and backward, <S+> and <S-> press the spin arrows, <@N> clicks at position N.
void Play(TimeCodeEditModel& edit, const std::string& keys) {
  for (size_t i = 0; i < keys.size(); ++i) {
    if (keys[i] != '<') {
      edit.Type(keys[i]);
      continue;
    }
    // Takes one <...> token and leaves i on its '>', so that the loop's ++i goes on behind it. In
    // "<@4>1" the token is "@4", a click at 4, and then '1' is typed.
    const size_t end = keys.find('>', i);
    const std::string token = keys.substr(i + 1, end - i - 1);
    i = end;
    if (token == "Home") (void)edit.Key(EditKey::kHome);
    else if (token == "End") (void)edit.Key(EditKey::kEnd);
    else if (token == "Left") (void)edit.Key(EditKey::kLeft);
    else if (token == "Right") (void)edit.Key(EditKey::kRight);
    else if (token == "Up") (void)edit.Key(EditKey::kUp);
    else if (token == "Down") (void)edit.Key(EditKey::kDown);
    else if (token == "Del") (void)edit.Key(EditKey::kDelete);
    else if (token == "BS") (void)edit.Key(EditKey::kBackspace);
    else if (token == "Esc") (void)edit.Key(EditKey::kEscape);
    else if (token == "Ins") (void)edit.Key(EditKey::kInsert);
    else if (token == "W+") edit.Wheel(120);
    else if (token == "W-") edit.Wheel(-120);
    else if (token == "S+") edit.Step(1);
    else if (token == "S-") edit.Step(-1);
    else if (token[0] == '@') edit.Click(std::stoi(token.substr(1)));
    else ADD_FAILURE() << "unknown token " << token;
  }
}

// Positions count characters in HH:MM:SS:FF, so the colons are at 2, 5 and 8 and the last digit is
// at 10. A length of 1 marks the digit at the caret, 2 a whole field after a step, and 0 no
// selection, as after loading the text.
struct KeyCase {
  const char* name;
  uint16_t mode;
  const char* start;
  const char* keys;
  const char* text;      // the text afterwards
  int selStart;          // the selection afterwards
  int selLength;
};

void RunCases(const KeyCase* cases, size_t count, const TimeCodeEditOptions& options) {
  for (size_t i = 0; i < count; ++i) {
    const KeyCase& c = cases[i];
    SCOPED_TRACE(std::string(c.name) + ": " + c.start + " + " + c.keys);
    TimeCodeEditModel edit(c.mode, options);
    // SetText does not check the text, which is how a row can start from hours 45.
    edit.SetText(c.start);
    Play(edit, c.keys);
    EXPECT_EQ(c.text, edit.Text());
    EXPECT_EQ(c.selStart, edit.SelectionStart());
    EXPECT_EQ(c.selLength, edit.SelectionLength());
  }
}

constexpr uint16_t kNdf = kQvUiTcNonDrop;
constexpr uint16_t kDf = kQvUiTcDrop;
constexpr uint16_t kPal = kQvUiTcPal;

// An accepted digit moves the caret on, over a colon if there is one; a refused digit leaves text
// and caret alone. In "12345678" the first six digits give 12:34:56, then 7 is refused as a first
// frame digit and so is 8, which leaves the caret at 9. On the last digit the caret has nowhere to
// go, so "123" writes 1, 2 and 3 over each other there.
TEST(TimeCodeEditModelTest, TypingOverTheDigitsSkipsTheColons) {
  const KeyCase kCases[] = {
      {"a whole code", kNdf, "00:00:00:00", "12345612", "12:34:56:12", 10, 1},
      {"refused digits leave the caret", kNdf, "00:00:00:00", "12345678", "12:34:56:00", 9, 1},
      {"the caret stays on the last digit", kNdf, "00:00:00:00", "<End>123", "00:00:00:03", 10, 1},
      {"a click on a colon goes to the digit after it", kNdf, "00:00:00:00", "<@2>9", "00:00:00:00", 3, 1},
      {"... where 5 is the limit", kNdf, "00:00:00:00", "<@5>5", "00:00:50:00", 7, 1},
      {"Home", kNdf, "11:11:11:11", "<End><Home>2", "21:11:11:11", 1, 1},
      {"Left skips the colon", kNdf, "00:00:00:00", "<@4><Left>7", "00:00:00:00", 3, 1},
      {"Left then a digit", kNdf, "00:00:00:00", "<@4><Left>1", "00:10:00:00", 4, 1},
      {"Left stops at 0", kNdf, "00:00:00:00", "<Left><Left>1", "10:00:00:00", 1, 1},
      {"Right skips the colon", kNdf, "00:00:00:00", "<@1><Right>4", "00:40:00:00", 4, 1},
      {"Right stops at the last digit", kNdf, "00:00:00:00", "<@9><Right><Right><Right>2", "00:00:00:02", 10, 1},
      {"Delete and Backspace do nothing", kNdf, "12:34:56:12", "<@4><Del><BS>", "12:34:56:12", 4, 1},
      {"letters are swallowed", kNdf, "12:34:56:12", "ab:-", "12:34:56:12", 0, 0},
  };
  RunCases(kCases, std::size(kCases), TimeCodeEditOptions::Settings());
}

// The limit of a units digit can depend on the tens digit before it: after hour tens 2 the units
// stop at 3, after 1 they go to 9. A refused digit leaves the selection where it was; an accepted
// one at position 1 moves it to 3, past the colon.
TEST(TimeCodeEditModelTest, EachPositionLimitsItsDigit) {
  const KeyCase kCases[] = {
      {"first hour digit at most 2", kNdf, "00:00:00:00", "3", "00:00:00:00", 0, 1},
      {"first hour digit 2", kNdf, "00:00:00:00", "2", "20:00:00:00", 1, 1},
      {"second hour digit at most 3 after 2", kNdf, "20:00:00:00", "<@1>4", "20:00:00:00", 1, 1},
      {"second hour digit 3 after 2", kNdf, "20:00:00:00", "<@1>3", "23:00:00:00", 3, 1},
      {"second hour digit 9 after 1", kNdf, "10:00:00:00", "<@1>9", "19:00:00:00", 3, 1},
      {"first minute digit at most 5", kNdf, "00:00:00:00", "<@3>6", "00:00:00:00", 3, 1},
      {"first second digit at most 5", kNdf, "00:00:00:00", "<@6>6", "00:00:00:00", 6, 1},
      {"first frame digit at most 2", kNdf, "00:00:00:00", "<@9>3", "00:00:00:00", 9, 1},
      {"NTSC frames 29", kNdf, "00:00:00:00", "<@9>29", "00:00:00:29", 10, 1},
  };
  RunCases(kCases, std::size(kCases), TimeCodeEditOptions::Settings());
}

// PAL has 25 frames, 0 to 24, so after a tens digit 2 the units stop at 4, while after 1 they
// still reach 9. Wheel and spin wrap at the same limit and leave the whole field selected.
TEST(TimeCodeEditModelTest, PalFrameLimits) {
  const KeyCase kCases[] = {
      {"24 is the last frame", kPal, "00:00:00:00", "<@9>24", "00:00:00:24", 10, 1},
      {"25 is refused", kPal, "00:00:00:20", "<@10>5", "00:00:00:20", 10, 1},
      {"29 is refused", kPal, "00:00:00:20", "<@10>9", "00:00:00:20", 10, 1},
      {"19 is taken", kPal, "00:00:00:10", "<@10>9", "00:00:00:19", 10, 1},
      {"the wheel wraps 24 to 0", kPal, "00:00:00:24", "<@9><W+>", "00:00:00:00", 9, 2},
      {"and 0 back to 24", kPal, "00:00:00:00", "<@9><W->", "00:00:00:24", 9, 2},
      {"the spin wraps too", kPal, "00:00:00:00", "<@10><S->", "00:00:00:24", 9, 2},
  };
  RunCases(kCases, std::size(kCases), TimeCodeEditOptions::Settings());
}

// Drop-frame code skips frames 00 and 01 at second 0 of each minute except every tenth. The
// settings form judges the whole frame number that a digit would make: '0' over 10 would make 00
// and is refused, over 15 it makes 05 and is taken. Stepping skips the same two numbers, so 29 and
// 02 are neighbours there.
TEST(TimeCodeEditModelTest, DropFrameMinuteStarts) {
  const KeyCase kCases[] = {
      {"frame 00 refused at 00:01:00", kDf, "00:01:00:10", "<@9>0", "00:01:00:10", 9, 1},
      {"frame 01 refused at 00:01:00", kDf, "00:01:00:11", "<@9>0", "00:01:00:11", 9, 1},
      {"frame 05 taken at 00:01:00", kDf, "00:01:00:15", "<@9>0", "00:01:00:05", 10, 1},
      {"second digit 1 refused after 0", kDf, "00:01:00:02", "<@10>1", "00:01:00:02", 10, 1},
      {"second digit 0 refused after 0", kDf, "00:01:00:02", "<@10>0", "00:01:00:02", 10, 1},
      {"second digit 2 taken", kDf, "00:01:00:05", "<@10>2", "00:01:00:02", 10, 1},
      {"at a tenth minute 01 is taken", kDf, "00:10:00:05", "<@9>01", "00:10:00:01", 10, 1},
      {"at second 1 00 is taken", kDf, "00:01:01:05", "<@9>00", "00:01:01:00", 10, 1},
      {"non-drop takes 00 at any minute", kNdf, "00:01:00:05", "<@9>00", "00:01:00:00", 10, 1},
      {"stepping down from 02 wraps to 29", kDf, "00:01:00:02", "<@9><S->", "00:01:00:29", 9, 2},
      {"stepping up from 29 wraps to 02", kDf, "00:01:00:29", "<@9><S+>", "00:01:00:02", 9, 2},
      {"at a tenth minute 29 wraps to 00", kDf, "00:10:00:29", "<@9><S+>", "00:10:00:00", 9, 2},
      {"Down key steps as the spin does", kDf, "00:01:00:02", "<@10><Down>", "00:01:00:29", 9, 2},
  };
  RunCases(kCases, std::size(kCases), TimeCodeEditOptions::Settings());
}

// A step changes its own field with no carry: 23:59:59:29 goes up to 00:59:59:29. It also selects
// the field from its first digit, so after "<@4><Up>" has made the minutes 01, a typed 3 lands on
// position 3 and gives 31.
TEST(TimeCodeEditModelTest, SteppingWrapsEachField) {
  const KeyCase kCases[] = {
      {"hours 23 up to 00", kNdf, "23:59:59:29", "<@0><Up>", "00:59:59:29", 0, 2},
      {"hours 00 down to 23", kNdf, "00:00:00:00", "<@1><Down>", "23:00:00:00", 0, 2},
      {"minutes 59 up to 00 without carry", kNdf, "01:59:00:00", "<@3><Up>", "01:00:00:00", 3, 2},
      {"minutes 00 down to 59", kNdf, "01:00:00:00", "<@4><Down>", "01:59:00:00", 3, 2},
      {"seconds 59 up to 00", kNdf, "01:00:59:00", "<@6><S+>", "01:00:00:00", 6, 2},
      {"seconds 00 down to 59", kNdf, "01:00:00:00", "<@7><S->", "01:00:59:00", 6, 2},
      {"frames 29 up to 00", kNdf, "01:00:00:29", "<@9><S+>", "01:00:00:00", 9, 2},
      {"frames 00 down to 29", kNdf, "01:00:00:00", "<@9><S->", "01:00:00:29", 9, 2},
      {"a step in the middle", kNdf, "01:00:00:10", "<@10><Up><Up>", "01:00:00:12", 9, 2},
      {"the forward wheel raises", kNdf, "01:00:00:10", "<@3><W+>", "01:01:00:10", 3, 2},
      {"the backward wheel lowers", kNdf, "01:00:00:10", "<@3><W->", "01:59:00:10", 3, 2},
      {"typing after a step overwrites the first digit", kNdf, "01:00:00:10", "<@4><Up>3", "01:31:00:10", 4, 1},
      {"other modes step frames as NTSC", 3, "01:00:00:29", "<@9><S+>", "01:00:00:00", 9, 2},
  };
  RunCases(kCases, std::size(kCases), TimeCodeEditOptions::Settings());
}

// In this form the wheel runs the other way, and Up and Down are not steps. In mode 3 the wheel
// selects the frames but does not change them, where the settings form wraps them at 29.
TEST(TimeCodeEditModelTest, TheControllersForm) {
  const KeyCase kCases[] = {
      {"the forward wheel lowers", kNdf, "01:00:00:10", "<@10><W+>", "01:00:00:09", 9, 2},
      {"the backward wheel raises", kNdf, "01:00:00:10", "<@10><W->", "01:00:00:11", 9, 2},
      {"Up and Down do not step", kNdf, "01:00:00:10", "<@10><Up><Down>", "01:00:00:10", 10, 1},
      {"other modes leave the frames", 3, "01:00:00:29", "<@9><W->", "01:00:00:29", 9, 2},
      {"drop frame wraps 29 and 02 on the wheel", kDf, "00:01:00:29", "<@9><W->", "00:01:00:02", 9, 2},
      // Drop frame limits the units digit only: a tens '0' over 10 or 11 is taken, '0' and '1' after it are not.
      {"drop frame takes a tens 0 over 10", kDf, "00:01:00:10", "<@9>0", "00:01:00:00", 10, 1},
      {"drop frame takes a tens 0 over 11", kDf, "00:01:00:11", "<@9>0", "00:01:00:01", 10, 1},
      {"drop frame refuses a units 1 after 0", kDf, "00:01:00:02", "<@10>1", "00:01:00:02", 10, 1},
      {"drop frame refuses a units 0 after 0", kDf, "00:01:00:05", "<@10>0", "00:01:00:05", 10, 1},
  };
  RunCases(kCases, std::size(kCases), TimeCodeEditOptions::Controller(false));
}

// Without frames the last digit is at 7. After 12:34:56 the digits 7, 8 and 9 go in turn onto that
// position, which ends as 12:34:59. Typing can make hours of 99, but the wheel takes both 23 and
// 45 up to 00.
TEST(TimeCodeEditModelTest, TheNoFramesForm) {
  const KeyCase kCases[] = {
      {"the caret never passes position 7", kNdf, "00:00:00", "<End><Right>9", "00:00:09", 7, 1},
      {"typing stops at position 7", kNdf, "00:00:00", "123456789", "12:34:59", 7, 1},
      {"hours are not limited by typing", kNdf, "00:00:00", "99", "99:00:00", 3, 1},
      {"the wheel still wraps hours at 23", kNdf, "23:00:00", "<@0><W->", "00:00:00", 0, 2},
      {"and from above 23", kNdf, "45:00:00", "<@0><W->", "00:00:00", 0, 2},
      {"minutes are limited", kNdf, "00:00:00", "<@3>7", "00:00:00", 3, 1},
  };
  RunCases(kCases, std::size(kCases), TimeCodeEditOptions::Controller(true));
}

// Key() returns true when the edit has used the key up; false lets it go on to the window. Delete
// is used up although it changes nothing. Up is used up in the settings form, where it steps the
// field, and passed on in the controller's.
TEST(TimeCodeEditModelTest, KeysThatGoOnToTheWindow) {
  TimeCodeEditModel settings(kNdf, TimeCodeEditOptions::Settings());
  EXPECT_FALSE(settings.Key(EditKey::kEscape));  // a dialog's Cancel
  EXPECT_FALSE(settings.Key(EditKey::kOther));
  EXPECT_TRUE(settings.Key(EditKey::kDelete));
  EXPECT_TRUE(settings.Key(EditKey::kUp));
  TimeCodeEditModel controller(kNdf, TimeCodeEditOptions::Controller(false));
  EXPECT_TRUE(controller.Key(EditKey::kEscape));
  EXPECT_TRUE(controller.Key(EditKey::kInsert));
  EXPECT_FALSE(controller.Key(EditKey::kUp));
}

TEST(TimeCodeEditModelTest, SetTimeCodeTakesOnlyValidCodesInTheTwoDigitForm) {
  struct Case {
    uint16_t mode;
    const char* text;
    const char* after;  // from 01:00:00:00
  };
  // Text that can be read as a valid code is rewritten in two-digit form: spaces before the digits
  // and words after the code do no harm.
  const Case kCases[] = {
      {kNdf, "01:02:03:04", "01:02:03:04"},
      {kNdf, "25:00:00:00", "01:00:00:00"},
      {kNdf, "not a code", "01:00:00:00"},
      {kDf, "00:01:00:00", "01:00:00:00"},
      {kDf, "00:10:00:00", "00:10:00:00"},
      {kPal, "00:00:00:25", "01:00:00:00"},
      {kNdf, " 1: 2: 3: 4", "01:02:03:04"},
      {kNdf, "01:02:03:04 and more", "01:02:03:04"},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.text);
    TimeCodeEditModel edit(c.mode);
    ASSERT_TRUE(edit.SetTimeCode("01:00:00:00"));
    // The expected return value comes from the table: `after` equal to the start code means
    // refused. A new row must therefore not use 01:00:00:00 itself as its text.
    EXPECT_EQ(std::string(c.after) != "01:00:00:00", edit.SetTimeCode(c.text));
    EXPECT_EQ(c.after, edit.Text());
    // Text dropped on the control is taken the same way.
    TimeCodeEditModel dropped(c.mode);
    ASSERT_TRUE(dropped.SetTimeCode("01:00:00:00"));
    (void)dropped.Drop(c.text);
    EXPECT_EQ(c.after, dropped.Text());
  }
}

TEST(TimeCodeEditModelTest, SetTextAndGetTimeCode) {
  TimeCodeEditModel edit(kNdf, TimeCodeEditOptions::Controller(true));
  // SetText cuts to the form's length, 8 characters here and 11 with frames, and checks nothing:
  // the full form below keeps 78 frames. The frame number reads 0 where the form has none.
  edit.SetText("12:34:56:78");
  EXPECT_EQ("12:34:56", edit.Text());
  const SqvTimeCode tc = edit.GetTimeCode();
  EXPECT_EQ((std::array<int, 4>{12, 34, 56, 0}), (std::array<int, 4>{tc.bHour, tc.bMinute, tc.bSecond, tc.bFrame}));

  TimeCodeEditModel full(kNdf);
  full.SetText("12:34:56:78 trailing");
  EXPECT_EQ("12:34:56:78", full.Text());
  EXPECT_EQ(78, full.GetTimeCode().bFrame);
  full.SetText("1x");  // unchecked; a field that is not two digits reads 0
  const SqvTimeCode partial = full.GetTimeCode();
  EXPECT_EQ((std::array<int, 4>{0, 0, 0, 0}),
            (std::array<int, 4>{partial.bHour, partial.bMinute, partial.bSecond, partial.bFrame}));
  full.Click(4);
  EXPECT_FALSE(full.Type('1'));  // nothing is typed past the text's end
  EXPECT_EQ("1x", full.Text());
}

TEST(TimeCodeEditModelTest, DragKeepsTheTextAndClearsOrRestoresTheSelection) {
  TimeCodeEditModel settings(kNdf, TimeCodeEditOptions::Settings());
  ASSERT_TRUE(settings.SetTimeCode("01:02:03:04"));
  settings.Click(4);
  settings.DragStarted();
  // The whole code is dragged although one digit is selected.
  EXPECT_EQ("01:02:03:04", settings.DragText());
  settings.DragFinished(true);
  EXPECT_EQ("01:02:03:04", settings.Text());
  EXPECT_EQ(0, settings.SelectionLength());

  TimeCodeEditModel controller(kNdf, TimeCodeEditOptions::Controller(false));
  ASSERT_TRUE(controller.SetTimeCode("01:02:03:04"));
  controller.Click(4);
  controller.DragStarted();
  controller.DragFinished(true);
  // The controller's form puts back the selection made by the click, position 4 and length 1,
  // where the settings form ended with none.
  EXPECT_EQ(4, controller.SelectionStart());
  EXPECT_EQ(1, controller.SelectionLength());
}

}  // namespace
}  // namespace qv::timecode
