/*
 * Drives the properties dialog's model through a scripted user interface: which extension texts it
 * accepts, which controls it shows and how their values get back to its public fields. The fields
 * are filled first, OnInitDialog loads them into the controls, and the UserSet calls and OnCommand
 * then play the user. OnOk and OnCancel both write the controls back and differ in the result they
 * leave.
 */
#include "controller/CPropertiesDlg.h"

#include <gtest/gtest.h>

#include "platform/ui/scripted/ScriptedUi.h"

namespace qv::controller {
namespace {

class CPropertiesDlgTest : public ::testing::Test {
 protected:
  // Sets the fields before OnInitDialog, which reads them into the controls; call it once, at the
  // start of a test.
  CPropertiesDlg& Open() {
    m_dlg.videoExtension = "*.vbs";
    m_dlg.batchFolder = "C:\\";
    m_dlg.OnInitDialog();
    return m_dlg;
  }
  ui::ScriptedUi m_ui;
  // Declared after m_ui because members are built in order and this one takes its services from
  // it.
  CPropertiesDlg m_dlg{m_ui.Services()};
};

// The prefix is allowed on top of six characters: "*." gives a limit of 8, "." gives 7 and no
// prefix gives 6. So "*.abcdef" just fits and "*.abcdefg", with 9, is refused.
TEST_F(CPropertiesDlgTest, ExtensionLengthByItsBeginning) {
  struct Case {
    const char* text;
    bool accepted;
    int limit;
  };
  const Case cases[] = {
      {"*.m2v", true, 8},     {"*.abcdef", true, 8}, {"*.abcdefg", false, 8}, {".abcdef", true, 7},
      {".abcdefg", false, 7}, {"m2vx", true, 6},     {"abcdef", true, 6},     {"abcdefg", false, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Each case gets its own interface and dialog, so a refusal box or a changed text does not
    // carry over to the next.
    ui::ScriptedUi scripted;
    CPropertiesDlg dlg(scripted.Services());
    dlg.videoExtension = "*.vbs";
    dlg.OnInitDialog();
    dlg.UserSetText(kIdcExtension, c.text);
    if (c.accepted) {
      EXPECT_EQ(c.text, dlg.Control(kIdcExtension).text);
      EXPECT_TRUE(scripted.messages.Boxes().empty());
    } else {
      EXPECT_EQ("*.vbs", dlg.Control(kIdcExtension).text);
      ASSERT_EQ(1u, scripted.messages.Boxes().size());
      const ui::MessageRequest& box = scripted.messages.Boxes()[0].request;
      EXPECT_EQ("Maximum file extension length is " + std::to_string(c.limit) + " characters.", box.text);
      EXPECT_EQ("KR-Ruzozududi", box.caption);
      EXPECT_EQ(6900u, box.textNumber);
      EXPECT_EQ(ui::MessageIcon::kWarning, box.icon);
    }
  }
}

TEST_F(CPropertiesDlgTest, ARefusedTextBringsBackTheLastAcceptedOne) {
  CPropertiesDlg& dlg = Open();
  dlg.UserSetText(kIdcExtension, "*.m2");
  // At 11 characters this exceeds the limit of 8. The text must return to "*.m2", the last
  // accepted edit, and not to the "*.vbs" that the dialog opened with.
  dlg.UserSetText(kIdcExtension, "*.m2abcdefg");
  EXPECT_EQ("*.m2", dlg.Control(kIdcExtension).text);
  dlg.OnOk();
  EXPECT_EQ("*.m2", dlg.videoExtension);
  EXPECT_EQ(ui::kEndOk, dlg.Result());
}

TEST_F(CPropertiesDlgTest, AChoiceFromTheListIsAnEdit) {
  CPropertiesDlg& dlg = Open();
  dlg.UserSetSelection(kIdcExtension, {2});
  EXPECT_EQ("*.mpg", dlg.Control(kIdcExtension).text);
  dlg.OnCancel();
  // Cancel keeps the choice too; only the result tells it from OK.
  EXPECT_EQ("*.mpg", dlg.videoExtension);
  EXPECT_EQ(ui::kEndCancel, dlg.Result());
}

TEST_F(CPropertiesDlgTest, ControlsShownByBoardAndFields) {
  for (uint16_t t = 0; t <= 9; ++t) {
    for (uint32_t pal : {0u, 1u}) {
      SCOPED_TRACE(testing::Message() << "type " << t << " PAL offered " << pal);
      ui::ScriptedUi scripted;
      CPropertiesDlg dlg(scripted.Services());
      dlg.boardType = t;
      dlg.isPalOffered = pal;
      dlg.videoStandard = 1;
      dlg.isVtrControl = 1;
      dlg.isInfoFile = 1;
      dlg.OnInitDialog();
      // The boundary lies between types 4 and 5: 0 to 4 hide the control, 5 to 9 show it.
      EXPECT_EQ(t > 4, dlg.Control(kIdcAc3TimeCode).visible);
      EXPECT_EQ(pal == 1, dlg.Control(kIdcPal).visible);
      // The check follows videoStandard alone, so PAL stays checked even when its control is
      // hidden.
      EXPECT_TRUE(dlg.Control(kIdcPal).checked);
      EXPECT_FALSE(dlg.Control(kIdcNtsc).checked);
      EXPECT_TRUE(dlg.Control(kIdcVtrControl).checked);
      EXPECT_TRUE(dlg.Control(kIdcInfoFile).checked);
      EXPECT_FALSE(dlg.Control(kIdcAllowVobOver1G).checked);
      for (int hidden : {kIdcBatchFolder, kIdcBrowse, kIdcActionMode}) EXPECT_FALSE(dlg.Control(hidden).visible);
      EXPECT_EQ((std::vector<std::string>{"Real-Time Encodeing", "Off-Line Encodeing"}),
                dlg.Control(kIdcActionMode).items);
    }
  }
}

TEST_F(CPropertiesDlgTest, ClosingSavesTheControlsAlsoAfterCancel) {
  CPropertiesDlg& dlg = Open();
  dlg.UserSetCheck(kIdcNtsc, false);
  dlg.UserSetCheck(kIdcPal, true);
  EXPECT_FALSE(dlg.Control(kIdcNtsc).checked);
  dlg.UserSetCheck(kIdcAllowVobOver1G, true);
  // The check box saves the controls at once.
  EXPECT_EQ(1u, dlg.isAllowVobOver1G);
  // Ticking the VOB box saved the video standard as well, before the dialog was closed.
  EXPECT_EQ(1u, dlg.videoStandard);
  dlg.UserSetCheck(kIdcInfoFile, true);
  dlg.UserSetCheck(kIdcAc3TimeCode, true);
  dlg.UserSetCheck(kIdcVtrControl, true);
  // This control is hidden, yet its selection is still saved to actionMode on closing.
  dlg.UserSetSelection(kIdcActionMode, {1});
  dlg.OnCancel();
  EXPECT_EQ(1u, dlg.isInfoFile);
  EXPECT_EQ(1u, dlg.isAc3TimeCode);
  EXPECT_EQ(1u, dlg.isVtrControl);
  EXPECT_EQ(1u, dlg.actionMode);
  EXPECT_EQ("C:\\", dlg.batchFolder);
}

TEST_F(CPropertiesDlgTest, BrowseInsertsTheChosenFolderAtTheSelection) {
  CPropertiesDlg& dlg = Open();
  m_ui.files.Answer("/jobs");
  dlg.OnCommand(kIdcBrowse);
  // The chosen folder goes in ahead of the existing entry and becomes the selected one.
  EXPECT_EQ((std::vector<std::string>{"/jobs", "C:\\"}), dlg.Control(kIdcBatchFolder).items);
  EXPECT_EQ(std::vector<int>{0}, dlg.Control(kIdcBatchFolder).selection);
  EXPECT_EQ("/jobs", dlg.Control(kIdcBatchFolder).text);
  // An empty answer stands for a folder picker that was cancelled, which must leave the text
  // alone.
  m_ui.files.Answer(std::nullopt);
  dlg.OnCommand(kIdcBrowse);
  EXPECT_EQ("/jobs", dlg.Control(kIdcBatchFolder).text);
  dlg.OnOk();
  EXPECT_EQ("/jobs", dlg.batchFolder);
  // Confirms that both scripted answers were used, so each Browse command really asked for a
  // folder.
  EXPECT_TRUE(m_ui.AllAnswered());
}

}  // namespace
}  // namespace qv::controller
