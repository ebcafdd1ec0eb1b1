/*
 * Checks the entry list on its own, with scripted message boxes in place of a user. Texts go in
 * through Add, which brings them to a two-digit form, keeps them sorted and answers with a result
 * code; some refusals also show a message and others leave that to the caller. The import mode
 * changes how invalid texts are handled and remembers the user's answer until the mode is set
 * again. Selection, removal and the search for short gaps work on indexes into the sorted list, so
 * an index is good only until the list changes.
 */
#include "settings/dialogs/EntryPointList.h"

#include <gtest/gtest.h>

#include "platform/ui/scripted/ScriptedMessageBoxes.h"
#include "settings/dialogs/DialogMessages.h"
#include "settings/timecode/CTimeCode.h"

namespace qv::settings {
namespace {

using AddResult = EntryPointList::AddResult;
using Mode = EntryPointList::Mode;

SqvTimeCode Tc(int h, int m, int s, int f) {
  return SqvTimeCode{static_cast<uint8_t>(h), static_cast<uint8_t>(m), static_cast<uint8_t>(s),
                     static_cast<uint8_t>(f)};
}

// Within a minute, two codes are too close if they share the second, or if the second goes up by
// one and the frame is lower. No frame rate enters into it. Across a minute or hour the answer is
// false, even for 59:29 and the following 00:00, a single frame later.
TEST(LessThanOneSecondApartTest, ComparesSecondsAndFramesWithinAMinute) {
  struct Case {
    const char* name;
    SqvTimeCode a, b;
    bool lessThanASecond;
  };
  const Case kCases[] = {
      {"frames 05 a second on from 10", Tc(0, 0, 0, 10), Tc(0, 0, 1, 5), true},
      {"exactly a second", Tc(0, 0, 0, 10), Tc(0, 0, 1, 10), false},
      {"same second", Tc(0, 0, 7, 1), Tc(0, 0, 7, 29), true},
      {"two seconds", Tc(0, 0, 0, 29), Tc(0, 0, 2, 0), false},
      {"across a minute", Tc(0, 0, 59, 29), Tc(0, 1, 0, 0), false},
      {"across an hour", Tc(0, 59, 59, 29), Tc(1, 0, 0, 0), false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.lessThanASecond, LessThanOneSecondApart(c.a, c.b));
  }
}

// `messages` is built on `boxes`, so `boxes` has to be declared first. Each test makes its own
// list because the time code mode is fixed at construction.
class EntryPointListTest : public ::testing::Test {
 protected:
  ui::ScriptedMessageBoxes boxes;
  ui::NumberedMessages messages{boxes, SettingsMessageLookup()};
};

TEST_F(EntryPointListTest, KeepsTheTwoDigitFormSortedAndRefusesDuplicatesAndA257thSilently) {
  EntryPointList list(messages, kQvUiTcNonDrop);
  EXPECT_EQ(AddResult::kAdded, list.Add("00:00:10:00", false));
  // Blanks in place of leading zeros are accepted and stored as 00:00:05:00, so the next Add finds
  // a duplicate. The second argument asks for the new entry to be selected: only index 0 is
  // selected afterwards, not the 10 second entry added with false.
  EXPECT_EQ(AddResult::kAdded, list.Add(" 0: 0: 5: 0", true));
  EXPECT_EQ(AddResult::kDuplicate, list.Add("00:00:05:00", true));
  EXPECT_EQ((std::vector<std::string>{"00:00:05:00", "00:00:10:00"}), list.Items());
  EXPECT_EQ((std::vector<int>{0}), list.Selection());

  list.Clear();
  for (int i = 0; i < 256; ++i) ASSERT_EQ(AddResult::kAdded, list.Add(CTimeCode::Format(Tc(0, i / 60, i % 60, 0)), false));
  // A code not yet in the list, so the answer is kFull and not kDuplicate.
  EXPECT_EQ(AddResult::kFull, list.Add("01:00:00:00", false));
  EXPECT_EQ(256u, list.Count());
  // The list says nothing about duplicates or the limit; a caller that wants a message must act on
  // the result.
  EXPECT_TRUE(boxes.Boxes().empty());
}

TEST_F(EntryPointListTest, SaysWhyItRefusesAnInvalidText) {
  EntryPointList drop(messages, kQvUiTcDrop);
  // Drop frame counting skips frames 00 and 01 at the start of each minute except every tenth, so
  // 00:01:00:00 does not exist.
  EXPECT_EQ(AddResult::kInvalid, drop.Add("00:01:00:00", false));
  EXPECT_EQ(AddResult::kInvalid, drop.Add("twelve", false));
  EntryPointList pal(messages, kQvUiTcPal);
  // PAL has 25 frames a second, numbered 0 to 24.
  EXPECT_EQ(AddResult::kInvalid, pal.Add("00:00:00:25", false));
  ASSERT_EQ(3u, boxes.Boxes().size());
  EXPECT_EQ(60032u, boxes.Boxes()[0].request.textNumber);
  EXPECT_EQ("Invalid Time-Code format. (Drop frame format)\n00:01:00:00", boxes.Boxes()[0].request.text);
  EXPECT_EQ(kCaptionFormat, boxes.Boxes()[0].request.captionNumber);
  EXPECT_EQ(60021u, boxes.Boxes()[1].request.textNumber);
  EXPECT_EQ(kCaptionDeck, boxes.Boxes()[1].request.captionNumber);
  EXPECT_EQ("Invalid Time-Code format. (PAL format)\n00:00:00:25", boxes.Boxes()[2].request.text);
  EXPECT_TRUE(drop.Items().empty());
}

TEST_F(EntryPointListTest, ImportingAsksOnceThenSkipsInvalidCodesSilently) {
  EntryPointList list(messages, kQvUiTcNonDrop);
  list.SetMode(Mode::kImporting);
  boxes.Answer(ui::MessageAnswer::kYes);
  // Yes lets the import go on, but the result is still kInvalid because nothing was added. The
  // second bad code then passes without a question.
  EXPECT_EQ(AddResult::kInvalid, list.Add("25:00:00:00", false));
  EXPECT_EQ(AddResult::kInvalid, list.Add("00:61:00:00", false));
  EXPECT_EQ(AddResult::kAdded, list.Add("00:00:01:00", false));
  EXPECT_EQ((std::vector<uint32_t>{60033}), boxes.Numbers());
  EXPECT_EQ(ui::MessageButtons::kYesNo, boxes.Boxes()[0].request.buttons);

  // A new import asks again; No stops it.
  list.SetMode(Mode::kImporting);
  boxes.Answer(ui::MessageAnswer::kNo);
  EXPECT_EQ(AddResult::kStopImport, list.Add("25:00:00:00", false));
  // A text that is no time code stops an import.
  EXPECT_EQ(AddResult::kStopImport, list.Add("hello", false));
  EXPECT_EQ((std::vector<uint32_t>{60033, 60033, 60019}), boxes.Numbers());
}

TEST_F(EntryPointListTest, SelectionRemovalAndShortGaps) {
  EntryPointList list(messages, kQvUiTcNonDrop);
  // Two pairs are too close: the first two entries, 25 frames apart at 30 a second, and the third
  // and fourth, which share a second. The later ones, 1 and 3, are selected.
  for (const char* text : {"00:00:00:10", "00:00:01:05", "00:00:03:00", "00:00:03:20", "00:01:00:00"}) {
    ASSERT_EQ(AddResult::kAdded, list.Add(text, false));
  }
  // Entry 4 belongs to no short pair, so its absence below shows that the search replaces the old
  // selection.
  list.SetSelection({4});
  EXPECT_EQ(2, list.SelectShortGaps());
  EXPECT_EQ((std::vector<int>{1, 3}), list.Selection());
  // Takes 3 out and puts 0 in; the selection reads back in ascending order, not in the order of
  // the clicks.
  list.ToggleSelection(3);
  list.ToggleSelection(0);
  EXPECT_EQ((std::vector<int>{0, 1}), list.Selection());
  list.RemoveSelected();
  EXPECT_EQ((std::vector<std::string>{"00:00:03:00", "00:00:03:20", "00:01:00:00"}), list.Items());
  list.SetSelection({2});
  // Leaves 00:00:03:00 and 00:00:03:20. The search then selects the later one, and its removal
  // leaves a single entry with no neighbour to compare.
  list.RemoveSelected();
  EXPECT_EQ(1, list.SelectShortGaps());
  list.RemoveSelected();
  list.SetSelection({0});
  EXPECT_EQ(0, list.SelectShortGaps());
  EXPECT_EQ((std::vector<int>{0}), list.Selection());  // none found: the selection stays
}

}  // namespace
}  // namespace qv::settings
