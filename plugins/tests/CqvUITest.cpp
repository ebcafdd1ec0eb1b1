// The settings wrapper's start and its numbered messages.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "plugins/CqvUI.h"
#include "plugins/tests/PluginFixture.h"

namespace qv::plugins::test {
namespace {

// Starts a real CqvUI on faked start and exit calls and checks what reaches the settings library,
// which status comes back and which boxes appear. Message texts still come from the real message
// call unless m_fake marks one as missing. The boxes are scripted: an answer is queued before the
// question that uses it, and the recorded request is inspected afterwards.
class CqvUITest : public PluginTest {
 protected:
  // The board and startup records end with this call, so the tests look at the copy that
  // FakeUiInit keeps in m_fake.uiInit. The log, the call table and the boxes belong to the fixture
  // and outlive the returned object.
  std::unique_ptr<CqvUI> Make(uint16_t formatWord, int32_t* status) {
    SqvQVInfo board{};
    board.udwType = 3;  // bit 0: the AC-3 board
    board.udwAudioDevConnect = 1;
    board.udwVideoDevConnect = 0;
    board.udwVideoComponentMode = 2;
    UiStartup startup{};
    std::strcpy(startup.version, "4.14");
    std::strcpy(startup.moduleName, "Cm-QvMpgVOB.prm");
    startup.formatWord = formatWord;
    startup.boardID = 77;
    return std::make_unique<CqvUI>(m_log, m_calls, m_boxes, board, startup, status);
  }

  FakeLibrary m_fake;
  LibraryCalls m_calls = m_fake.Calls();
  CqvLog m_log;
};

TEST_F(CqvUITest, StartsTheSettingsLibraryForTheBuildAndTheBoard) {
  const struct {
    uint16_t word;
    uint32_t actionMode;
  } cases[] = {{kUiFormatVob, 3}, {kUiFormatPs, 4}, {kUiFormatEs, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    int32_t status = -1;
    auto ui = Make(c.word, &status);
    EXPECT_EQ(0, status);
    EXPECT_EQ(c.actionMode, m_fake.uiInit.dwActionMode);
    EXPECT_EQ(0u, m_fake.uiInit.dwVtrControl);
    EXPECT_STREQ("Cm-QvMpgVOB.prm", m_fake.uiInit.szVersion);  // the 16-character field
    EXPECT_STREQ("4.14", m_fake.uiInit.szModuleName);          // the 64-character field
    // Of udwType 3 only bit 0 arrives: 3 & 1 = 1. The three options below carry the audio, video
    // and component values set in Make: 1, 0 and 2.
    EXPECT_EQ(1u, m_fake.uiInit.dwBoardType);
    EXPECT_EQ(1u, m_fake.uiInit.dwBoardOption1);
    EXPECT_EQ(0u, m_fake.uiInit.dwBoardOption2);
    EXPECT_EQ(2u, m_fake.uiInit.dwBoardOption3);
    EXPECT_EQ(77u, m_fake.uiInit.dwBoardID);
    EXPECT_EQ(0x111u, ui->hUI());
    ui->Close();
    EXPECT_EQ(0u, ui->hUI());
  }
  // Each object was closed and then destroyed, so 3 also shows that no exit is made twice.
  EXPECT_EQ(3, m_fake.uiExits);
  m_fake.uiInitResult = kQvUiBadArgument;
  int32_t status = 0;
  auto refused = Make(kUiFormatEs, &status);
  EXPECT_EQ(kQvUiBadArgument, status);
  refused->Close();
  EXPECT_EQ(3, m_fake.uiExits);  // nothing to end
}

TEST_F(CqvUITest, OfflineModeReadsTheSettingsFileAndSaysWhenItCannot) {
  SetDword("NoUI", 1);
  CqvLog offline;
  int32_t status = 0;
  SqvQVInfo board{};
  UiStartup startup{};
  CqvUI ui(offline, m_calls, m_boxes, board, startup, &status);
  EXPECT_EQ(kQvUiErrParamIniRead, status);  // no c:\offline.ini
  EXPECT_EQ(0, m_fake.uiInits);
  ASSERT_EQ(1u, m_boxes.Boxes().size());
  EXPECT_EQ("cannot read c:\\offline.ini\n", m_boxes.Boxes()[0].request.text);
  EXPECT_EQ("KR-540/760", m_boxes.Boxes()[0].request.caption);
}

TEST_F(CqvUITest, FormatMessageFillsOnlyThePlaceholdersItWasGivenTextsFor) {
  int32_t status = 0;
  auto ui = Make(kUiFormatEs, &status);
  char out[kMessageLimit];
  // 125 has two placeholders.
  EXPECT_EQ(0, ui->FormatMessage(out, sizeof out, 125, "720", "481"));
  // The 48 characters cover this sentence; whatever follows it in the message is not compared.
  EXPECT_EQ(0, std::strncmp(out, "Specified frame size (720x481) is not available.", 48)) << out;
  // One text: it fills the first placeholder, the second stays empty.
  EXPECT_EQ(0, ui->FormatMessage(out, sizeof out, 125, nullptr, "640"));
  EXPECT_EQ(0, std::strncmp(out, "Specified frame size (640x) is", 30)) << out;
  EXPECT_EQ(0, ui->FormatMessage(out, sizeof out, 175, nullptr, nullptr));
  EXPECT_STREQ("Memory allocation error. ()", out);
  // A long argument with a short message: the whole would reach the limit, so the text stays empty.
  const std::string long_text(1000, 'a');
  // The 1000 characters and the 27 of the message with empty parentheses make 1027. The status is
  // still 0, so only the empty text tells the caller.
  EXPECT_EQ(0, ui->FormatMessage(out, sizeof out, 175, long_text.c_str(), nullptr));
  EXPECT_STREQ("", out);
  m_fake.missingMessage = 175;
  EXPECT_EQ(kQvUiNoMessage, ui->FormatMessage(out, sizeof out, 175, "1", nullptr));
}

TEST_F(CqvUITest, ErrorAndQuestionBoxesTakeTheirCaptionsAndAnswers) {
  int32_t status = 0;
  auto ui = Make(kUiFormatEs, &status);
  EXPECT_EQ(0, ui->ShowError(205));
  // Neither 0 nor 1, so the answer must really be written.
  uint32_t yes = 7;
  m_boxes.Answer(host::IDYES);
  EXPECT_EQ(0, ui->AskYesNo(&yes, 121, "movie.mp2"));
  EXPECT_EQ(1u, yes);
  m_boxes.Answer(host::IDNO);
  EXPECT_EQ(0, ui->AskYesNo(&yes, 121, "movie.mp2"));
  EXPECT_EQ(0u, yes);
  ASSERT_EQ(3u, m_boxes.Boxes().size());
  const auto& error = m_boxes.Boxes()[0].request;
  EXPECT_EQ("Velmora Encoder is not installed.", error.text);
  // Caption numbers count from 7000 as text numbers do: 7100 is message 100, and 7105 below is
  // message 105.
  EXPECT_EQ(7100u, error.captionNumber);
  EXPECT_EQ(host::MB_OK | host::MB_ICONERROR, error.type);
  const auto& question = m_boxes.Boxes()[1].request;
  EXPECT_EQ("'movie.mp2' already exists.\rDo you wish to overwrite file?", question.text);
  EXPECT_EQ(7105u, question.captionNumber);
  EXPECT_EQ(host::MB_YESNO | host::MB_ICONWARNING, question.type);

  // A caption that does not load: no box, its status, no yes.
  m_boxes.Clear();
  // The question's own text, 121, still loads; only its caption, 105, is missing.
  m_fake.missingMessage = 105;
  // Set to 1 so that the failed call has to clear it.
  yes = 1;
  EXPECT_EQ(kQvUiNoMessage, ui->AskYesNo(&yes, 121, "x"));
  EXPECT_EQ(0u, yes);
  m_fake.missingMessage = 205;
  EXPECT_EQ(kQvUiNoMessage, ui->ShowError(205));
  EXPECT_TRUE(m_boxes.Boxes().empty());
}

}  // namespace
}  // namespace qv::plugins::test
