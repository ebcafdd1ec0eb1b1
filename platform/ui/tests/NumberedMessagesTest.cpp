/*
 * Checks message boxes whose text and caption are looked up by number. The fixture joins a small
 * lookup table to scripted boxes, so a call goes from number to text to a recorded request, and
 * the test reads that request back. The last two tests use the scripted boxes alone and fix the
 * rules the others lean on: which boxes take a queued answer and what an unanswered one returns.
 */
#include "platform/ui/NumberedMessages.h"

#include <gtest/gtest.h>

#include <map>

#include "platform/ui/scripted/ScriptedMessageBoxes.h"

namespace qv::ui {
namespace {

const std::map<uint32_t, std::string> kTable = {
    {100, "Caption"},
    {200, "Plain text."},
    {201, "Failed (0x%08x) at %s"},
    {202, "\nDo you wish to continue?"},
};

// Tells a missing number apart from an empty text by returning nullopt; the messages turn that
// into an empty string.
std::optional<std::string> Lookup(uint32_t number) {
  const auto it = kTable.find(number);
  if (it == kTable.end()) return std::nullopt;
  return it->second;
}

class NumberedMessagesTest : public ::testing::Test {
 protected:
  ScriptedMessageBoxes boxes;
  // Declared after boxes, because it is built from it and members are initialised in order of
  // declaration.
  NumberedMessages messages{boxes, Lookup};
};

TEST_F(NumberedMessagesTest, ShowsTheTextAndCaptionByNumber) {
  EXPECT_EQ(MessageAnswer::kOk, messages.Show(200, 100, MessageIcon::kWarning));
  ASSERT_EQ(1u, boxes.Boxes().size());
  const MessageRequest& shown = boxes.Boxes()[0].request;
  EXPECT_EQ("Caption", shown.caption);
  EXPECT_EQ("Plain text.", shown.text);
  EXPECT_EQ(MessageIcon::kWarning, shown.icon);
  // The call above names no buttons, so a single OK button is the default.
  EXPECT_EQ(MessageButtons::kOk, shown.buttons);
  EXPECT_EQ(200u, shown.textNumber);
  EXPECT_EQ(100u, shown.captionNumber);
}

TEST_F(NumberedMessagesTest, SuffixFormatAndJoin) {
  (void)messages.Show(200, 100, MessageIcon::kError, MessageButtons::kOk, "12:00:00:00");
  (void)messages.ShowFormatted(201, 100, MessageIcon::kError, MessageButtons::kOk, 0x801u, "seek");
  boxes.Answer(MessageAnswer::kCancel);
  EXPECT_EQ(MessageAnswer::kCancel,
            messages.ShowJoined(200, 202, 100, MessageIcon::kQuestion, MessageButtons::kOkCancel));
  ASSERT_EQ(3u, boxes.Boxes().size());
  // The suffix goes on a line of its own.
  EXPECT_EQ("Plain text.\n12:00:00:00", boxes.Boxes()[0].request.text);
  // The format pads 0x801 with zeros to eight digits.
  EXPECT_EQ("Failed (0x00000801) at seek", boxes.Boxes()[1].request.text);
  // Joining adds no separator: the line break is the first character of text 202.
  EXPECT_EQ("Plain text.\nDo you wish to continue?", boxes.Boxes()[2].request.text);
  // A joined box is recorded under the number of its first text.
  EXPECT_EQ(200u, boxes.Boxes()[2].request.textNumber);
}

TEST_F(NumberedMessagesTest, AMissingNumberShowsAnEmptyText) {
  (void)messages.Show(999, 998, MessageIcon::kNone);
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ("", boxes.Boxes()[0].request.text);
  EXPECT_EQ("", boxes.Boxes()[0].request.caption);
  // The number is kept even without a text, so the request still shows which one was asked for.
  EXPECT_EQ(999u, boxes.Boxes()[0].request.textNumber);
}

TEST(ScriptedMessageBoxesTest, QuestionsTakeQueuedAnswersInOrderAndOkBoxesNone) {
  ScriptedMessageBoxes boxes;
  boxes.Answer(MessageAnswer::kNo);
  boxes.Answer(MessageAnswer::kYes);
  // The OK box leaves the queue alone, so kNo is still there for the first question.
  EXPECT_EQ(MessageAnswer::kOk, boxes.Show({"c", "info", MessageIcon::kInformation, MessageButtons::kOk, 1, 0}));
  EXPECT_EQ(MessageAnswer::kNo, boxes.Show({"c", "q1", MessageIcon::kQuestion, MessageButtons::kYesNo, 2, 0}));
  EXPECT_EQ(MessageAnswer::kYes, boxes.Show({"c", "q2", MessageIcon::kQuestion, MessageButtons::kYesNoCancel, 3, 0}));
  EXPECT_EQ(0u, boxes.Unanswered());
  EXPECT_EQ((std::vector<uint32_t>{1, 2, 3}), boxes.Numbers());
}

TEST(ScriptedMessageBoxesTest, AnUnscriptedQuestionIsDismissedAndCounted) {
  struct Case {
    MessageButtons buttons;
    MessageAnswer dismissed;
  };
  const Case kCases[] = {
      {MessageButtons::kOk, MessageAnswer::kOk},
      {MessageButtons::kOkCancel, MessageAnswer::kCancel},
      {MessageButtons::kYesNo, MessageAnswer::kNo},
      {MessageButtons::kYesNoCancel, MessageAnswer::kCancel},
  };
  ScriptedMessageBoxes boxes;
  for (const Case& c : kCases) {
    SCOPED_TRACE(static_cast<int>(c.buttons));
    EXPECT_EQ(c.dismissed, DismissAnswer(c.buttons));
    EXPECT_EQ(c.dismissed, boxes.Show({"c", "t", MessageIcon::kNone, c.buttons, 0, 0}));
  }
  // Four boxes were shown without a queued answer, but the one with just an OK button is not a
  // question and does not count.
  EXPECT_EQ(3u, boxes.Unanswered());
}

}  // namespace
}  // namespace qv::ui
