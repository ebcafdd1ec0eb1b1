/*
 * Sends messages through a MessageOutput built on scripted boxes and a fake remote server, then
 * looks at both ends to see which of them got the message. The first test walks a table of remote
 * flags, server presence and server status; the second checks that the button pressed comes back
 * as the result. Flags and server are set before Show, which picks the destination from them.
 */
#include "controller/MessageOutput.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "controller/CommandLine.h"
#include "controller/Messages.h"
#include "controller/tests/FakeRemoteControl.h"
#include "platform/ui/scripted/ScriptedMessageBoxes.h"

namespace qv::controller {
namespace {

// The encode dialogs' output (flag 2): where one message goes by remote flags, server and the server's status.
TEST(MessageOutputTest, BoxRemoteLogOrNothing) {
  enum Where { kBox, kRemoteLog, kNowhere };
  struct Case {
    const char* name;
    uint32_t flags;
    bool server;
    uint32_t status;
    Where where;
  };
  // Without kRemoteBatch a box appears even while the server reports an encode. With it, a missing
  // server drops the message, the encoding and standby statuses send it to the log, and the other
  // statuses tested still bring up a box.
  const Case cases[] = {
      {"interactive", 0, false, 0, kBox},
      {"interactive with a server", kRemoteEncodeDialogsOff, true, kRemoteStatusEncoding, kBox},
      {"batch without server", kRemoteBatch, false, 0, kNowhere},
      {"batch, encoding", kRemoteBatch, true, kRemoteStatusEncoding, kRemoteLog},
      {"batch, waiting for the start", kRemoteBatch | kRemoteEncodeDialogsOff, true, kRemoteStatusStandbyEncode,
       kRemoteLog},
      {"batch, editing", kRemoteBatch, true, kRemoteStatusNormal, kBox},
      {"batch, hidden", kRemoteBatch, true, kRemoteStatusHide, kBox},
      {"batch, encode ended", kRemoteBatch, true, kRemoteStatusEndEncode, kBox},
      {"batch, nobody follows the status", kRemoteBatch, true, 0, kBox},
  };
  const std::string text = Message(3511);
  // The number prefix takes nine characters, as in "006507 : ", and the box shows what follows it;
  // the log gets the whole text.
  ASSERT_GT(text.size(), 9u);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ui::ScriptedMessageBoxes boxes;
    // Declared before output, so the server outlives the object that is given its address.
    FakeRemoteControl remote;
    remote.status = c.status;
    MessageOutput output(boxes, kRemoteLogWarning);
    output.SetRemoteFlags(c.flags);
    output.SetRemoteServer(c.server ? &remote : nullptr);
    EXPECT_EQ(ui::MessageAnswer::kOk, output.Show(3511, text, kMesWarningCaption, ui::MessageIcon::kWarning));
    if (c.where == kBox) {
      ASSERT_EQ(1u, boxes.Boxes().size());
      EXPECT_EQ(text.substr(9), boxes.Boxes()[0].request.text);
      EXPECT_EQ(3511u, boxes.Boxes()[0].request.textNumber);
      EXPECT_EQ(kMesWarningCaption, boxes.Boxes()[0].request.captionNumber);
      EXPECT_EQ(ui::MessageIcon::kWarning, boxes.Boxes()[0].request.icon);
    } else {
      EXPECT_TRUE(boxes.Boxes().empty());
    }
    if (c.where == kRemoteLog) {
      EXPECT_EQ((std::vector<std::pair<std::string, uint32_t>>{{text, kRemoteLogWarning}}), remote.sent);
    } else {
      EXPECT_TRUE(remote.sent.empty());
    }
  }
}

TEST(MessageOutputTest, ABoxAnswersWithTheButtonPressed) {
  ui::ScriptedMessageBoxes boxes;
  boxes.Answer(ui::MessageAnswer::kNo);
  MessageOutput output(boxes, kRemoteLogWarning);
  EXPECT_EQ(ui::MessageAnswer::kNo, output.Show(kMesSaveChanges, Message(kMesSaveChanges), kMesProduct,
                                                ui::MessageIcon::kQuestion, ui::MessageButtons::kYesNoCancel));
  ASSERT_EQ(1u, boxes.Boxes().size());
  EXPECT_EQ("Do you wish to save changes?", boxes.Boxes()[0].request.text);
  EXPECT_EQ(0u, boxes.Unanswered());
}

}  // namespace
}  // namespace qv::controller
