// Set Time-Code driven through its model: the history in the settings profile, the deck's current time code.
#include "settings/dialogs/TimeCodeDialogModel.h"

#include <gtest/gtest.h>

#include "platform/sys/Profile.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/SettingsProfile.h"
#include "settings/dialogs/DialogMessages.h"
#include "settings/tests/FakeDeck.h"
#include "tests/support/Packed.h"
#include "tests/support/TestRoot.h"

namespace qv::settings {
namespace {

using Model = TimeCodeDialogModel;
using test::FakeDeck;
using qv::test::Val;

// A test sets the fields of `dialog`, opens a model on it and reads the outcome from the model,
// dialog.timeCode and the settings profile. The history lives in that profile, so it carries over
// from one Open() to the next within a test.
class TimeCodeDialogModelTest : public qv::test::RootedTest {
 protected:
  TimeCodeDialogModelTest() {
    dialog.purpose = 0;
    dialog.tcMode = kQvUiTcNonDrop;
    // Points at the member, so a test can replace the callbacks by assigning to `deck`.
    dialog.deck = &deck;
  }
  Model& Open() {
    // Destroys the previous model, so a reference returned by an earlier Open() is no longer
    // valid.
    model = std::make_unique<Model>(dialog, ui.Services());
    model->OnInitDialog();
    return *model;
  }
  /// Opens, enters `value` and presses OK.
  void Choose(const std::string& value) {
    Open();
    ASSERT_TRUE(model->Value().SetTimeCode(value));
    model->OnOk();
    ASSERT_EQ(ui::kEndOk, model->Result());
  }
  // A missing key reads as "", because that is the default passed to the profile call.
  static std::string Profile(const char* key) {
    char value[64] = {};
    (void)qv::sys::GetPrivateProfileStringA("Time-Code", key, "", value, sizeof(value), kProfileName);
    return value;
  }

  DeckCallbacks deck = FakeDeck::Reset();
  TimeCodeDialog dialog;
  ui::ScriptedUi ui;
  // Declared last and so destroyed first, while the dialog and the services it was built on still
  // exist.
  std::unique_ptr<Model> model;
};

TEST_F(TimeCodeDialogModelTest, OpensWithTheHistoryAndOneHour) {
  // The count says 3 but StopTC01 is left out: the gap shows up in the list as 01:00:00:00.
  // Purpose 1 selects the Stop keys.
  ASSERT_TRUE(qv::sys::WritePrivateProfileStringA("Time-Code", "StopTc-Cnt", "3", kProfileName));
  ASSERT_TRUE(qv::sys::WritePrivateProfileStringA("Time-Code", "StopTC00", "00:10:00:00", kProfileName));
  ASSERT_TRUE(qv::sys::WritePrivateProfileStringA("Time-Code", "StopTC02", "00:30:00:00", kProfileName));
  dialog.purpose = 1;
  dialog.tcMode = kQvUiTcDrop;
  Open();
  EXPECT_EQ((std::vector<std::string>{"00:10:00:00", "01:00:00:00", "00:30:00:00"}),
            model->Control(Model::kIdHistory).items);
  // The edit starts at one hour, not at the first history item.
  EXPECT_EQ("01:00:00:00", model->Value().Text());
  EXPECT_EQ(kQvUiTcDrop, model->Value().Mode());
  EXPECT_EQ("Set Time-Code", model->Caption());
}

TEST_F(TimeCodeDialogModelTest, GetCurrentIsOnlyForDeckControlAndNotForPurposeTwo) {
  struct Case {
    uint32_t vtr;
    uint16_t purpose;
    bool enabled;
  };
  const Case kCases[] = {{0, 0, false}, {1, 0, true}, {1, 2, false}, {1, 4, true}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::to_string(c.vtr) + "/" + std::to_string(c.purpose));
    dialog.vtrControl = c.vtr;
    dialog.purpose = c.purpose;
    Open();
    EXPECT_EQ(c.enabled, model->Control(Model::kIdGetCurrent).enabled);
  }
}

TEST_F(TimeCodeDialogModelTest, OkPutsTheValueFirstAndKeepsTenWrittenInOrder) {
  Choose("00:00:01:00");
  Choose("00:00:02:00");
  Choose("00:00:01:00");  // already there: moved to the top
  EXPECT_EQ("2", Profile("StartTc-Cnt"));
  EXPECT_EQ("00:00:01:00", Profile("StartTC00"));
  EXPECT_EQ("00:00:02:00", Profile("StartTC01"));
  EXPECT_EQ((SqvTimeCode{0, 0, 1, 0}).bSecond, Val(dialog.timeCode.bSecond));

  // By their seconds, the list stands at 01, 02 before this loop. Nine new values go in front,
  // giving 11, 10 and so on down to 03, then 01, 02; the cut to ten drops 02. 03 therefore sits at
  // index 11 - 3 = 8.
  for (int i = 3; i <= 11; ++i) Choose("00:00:" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ":00");
  // Eleven distinct values: the oldest, 00:00:02:00, is gone.
  const std::vector<std::string> history = TimeCodeHistory(0);
  ASSERT_EQ(10u, history.size());
  EXPECT_EQ("00:00:11:00", history.front());
  EXPECT_EQ("00:00:01:00", history.back());
  EXPECT_EQ("10", Profile("StartTc-Cnt"));
  EXPECT_EQ("00:00:03:00", Profile("StartTC08"));
  EXPECT_EQ("", Profile("StartTC10"));
  EXPECT_TRUE(TimeCodeHistory(1).empty());  // other purposes untouched
}

TEST_F(TimeCodeDialogModelTest, TheCallerGetsTheFourNumbers) {
  dialog.purpose = 4;
  Choose("12:34:56:07");
  EXPECT_EQ(12, Val(dialog.timeCode.bHour));
  EXPECT_EQ(34, Val(dialog.timeCode.bMinute));
  EXPECT_EQ(56, Val(dialog.timeCode.bSecond));
  EXPECT_EQ(7, Val(dialog.timeCode.bFrame));
  EXPECT_EQ("12:34:56:07", Profile("IFrameTC00"));
}

TEST_F(TimeCodeDialogModelTest, ChoosingAHistoryItemCopiesIt) {
  ASSERT_TRUE(WriteTimeCodeHistory(0, {"00:00:10:00", "02:00:00:00"}));
  Open();
  model->UserSetSelection(Model::kIdHistory, {1});
  EXPECT_EQ("02:00:00:00", model->Value().Text());
}

TEST_F(TimeCodeDialogModelTest, OkRefusesATimeCodeTheModeDoesNotHave) {
  dialog.tcMode = kQvUiTcPal;
  Open();
  // SetText does not check the code, which lets the test bring in frame 29 although PAL ends at
  // 24. The check under test is the one made on OK.
  model->Value().SetText("00:00:00:29");
  model->OnOk();
  EXPECT_FALSE(model->Result());
  ASSERT_EQ((std::vector<uint32_t>{60032}), ui.messages.Numbers());
  EXPECT_EQ("Invalid Time-Code format. (PAL format)\n00:00:00:29", ui.messages.Boxes()[0].request.text);
  // A refused code leaves the history alone as well: no count has been written.
  EXPECT_EQ("", Profile("StartTc-Cnt"));
}

TEST_F(TimeCodeDialogModelTest, GetCurrentMapsTheDeckStatus) {
  // A message of 0 stands for no box, a null text for a wording that is not compared, and value is
  // the edit's text afterwards.
  struct Case {
    const char* name;
    int32_t statusResult, status, tcResult;
    uint32_t message;
    const char* text;
    const char* value;
  };
  // 257 is 256 + 1 and 263 is 256 + 7: adding 256 does not change the message number, and 256
  // alone lets the time code be fetched, as 0 does.
  const Case kCases[] = {
      {"status call fails", 0x1234, 0, 0, 40002, nullptr, "01:00:00:00"},
      {"disconnected", 0, 1, 0, 40011, "040011 : VTR disconnected. Verify VTR is working and connected.",
       "01:00:00:00"},
      {"disconnected, remote", 0, 257, 0, 40011, nullptr, "01:00:00:00"},
      {"no tape", 0, 7, 0, 40005, "VTR tape is not found.", "01:00:00:00"},
      {"no tape, remote", 0, 263, 0, 40005, nullptr, "01:00:00:00"},
      {"time code call fails", 0, 0, 0x55, 40002, nullptr, "01:00:00:00"},
      {"the deck's time code", 0, 256, 0, 0, nullptr, "02:03:04:05"},
  };
  dialog.vtrControl = 1;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    deck = FakeDeck::Reset();
    FakeDeck::Get().statusResult = c.statusResult;
    FakeDeck::Get().status = c.status;
    FakeDeck::Get().tcResult = c.tcResult;
    // The lowest byte holds the hours: read from the bottom, 0x02, 0x03, 0x04 and 0x05 give
    // 02:03:04:05.
    FakeDeck::Get().tc = 0x05040302;
    // Without this, Boxes()[0] below would still be the box of an earlier case.
    ui.messages.Clear();
    Open();
    model->OnCommand(Model::kIdGetCurrent);
    EXPECT_EQ(c.message ? std::vector<uint32_t>{c.message} : std::vector<uint32_t>{}, ui.messages.Numbers());
    if (c.message) {
      EXPECT_EQ(kCaptionFormat, ui.messages.Boxes()[0].request.captionNumber);
    }
    if (c.text) {
      EXPECT_EQ(c.text, ui.messages.Boxes()[0].request.text);
    }
    EXPECT_EQ(c.value, model->Value().Text());
  }
  // The code of a failed call is shown.
  deck = FakeDeck::Reset();
  FakeDeck::Get().statusResult = 0x1234;
  ui.messages.Clear();
  Open();
  model->OnCommand(Model::kIdGetCurrent);
  ASSERT_EQ(1u, ui.messages.Boxes().size());
  EXPECT_NE(std::string::npos, ui.messages.Boxes()[0].request.text.find("(0x00001234)"));
}

TEST_F(TimeCodeDialogModelTest, GetCurrentWithoutRegisteredCallbacksSaysTheDeckIsDisconnected) {
  dialog.vtrControl = 1;
  // Two ways of having no callbacks: no table, and a table with nothing in it. Both must end in
  // message 40011, the one for a disconnected deck, with the value unchanged.
  for (const DeckCallbacks* unregistered : {static_cast<const DeckCallbacks*>(nullptr), static_cast<const DeckCallbacks*>(&deck)}) {
    deck = DeckCallbacks{};
    dialog.deck = unregistered;
    ui.messages.Clear();
    Open();
    model->OnCommand(Model::kIdGetCurrent);
    EXPECT_EQ((std::vector<uint32_t>{40011}), ui.messages.Numbers());
    EXPECT_EQ("01:00:00:00", model->Value().Text());
  }
}

}  // namespace
}  // namespace qv::settings
