// The views under the offscreen platform: they show their models and hand the operator's actions to them.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <tuple>

#include "controller/ProgramFiles.h"
#include "controller/CommandLine.h"
#include "controller/tests/EncodeFakes.h"
#include "controller/views/OffLineEncodeView.h"
#include "controller/views/AboutView.h"
#include "controller/views/CSplashWindow.h"
#include "controller/views/ControlId.h"
#include "controller/views/MainWindowView.h"
#include "controller/views/PropertiesView.h"
#include "platform/sys/Profile.h"
#include "platform/ui/WindowPlace.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/timecode/CTimeCodeEdit.h"
#include "tests/support/Fixtures.h"
#include "tests/support/Oracles.h"
#include "tests/support/Shell.h"
#include "tests/support/TestRoot.h"

namespace qv::controller {
namespace {

/// Runs `step` once the dialog's modal loop is running.
void WhenShown(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// Finds a control by its object name: id 12 would be looked up as "ctl12". The result is null when
// the dialog has no such control, and the callers use it unchecked, so a wrong id crashes the test
// instead of failing it.
QWidget* Bound(QWidget& dialog, int id) { return dialog.findChild<QWidget*>(QStringLiteral("ctl%1").arg(id)); }

// Type codes 7 and 2 lie on either side of the limit of 4 that selects the large box, so both
// layouts run through the same checks.
TEST(ViewsTest, AboutBoxOfEachSeries) {
  for (uint16_t typeCode : {uint16_t{7}, uint16_t{2}}) {
    SCOPED_TRACE(typeCode);
    const bool large = typeCode > 4;
    CAboutDlg model(1, 42, typeCode);
    AboutView view(model, nullptr);
    // The step is queued before Run() starts the loop and runs inside it, when the controls are on
    // screen and isVisible() means something. Capturing by reference works because Run() returns
    // only after the step has ended the dialog.
    WhenShown([&] {
      EXPECT_EQ("About KR-Ruzozududi", view.windowTitle());
      EXPECT_EQ(large ? "KR-790CA (S/N : 00042)" : "KR-570CA (S/N : 00042)",
                qobject_cast<QLabel*>(Bound(view, kIdcProductLine))->text());
      EXPECT_EQ(large, Bound(view, kIdcAboutOk)->isVisible());
      EXPECT_EQ(large, Bound(view, kIdcPicture)->isVisible());
      EXPECT_EQ(!large, Bound(view, kIdcAboutOkSmall)->isVisible());
      // This click ends the modal loop. Without it Run() would not return.
      qobject_cast<QPushButton*>(Bound(view, large ? kIdcAboutOk : kIdcAboutOkSmall))->click();
    });
    // The small box's OK carries the id that ends a dialog as Cancel does.
    EXPECT_EQ(large ? ui::kEndOk : ui::kEndCancel, view.Run());
  }
}

TEST(ViewsTest, PropertiesEditsGoThroughTheModel) {
  ui::ScriptedUi scripted;
  CPropertiesDlg model(scripted.Services());
  // The model is filled before the view is built, so the first check in the step shows that the
  // view took its start values from it.
  model.videoExtension = "*.vbs";
  model.boardType = 2;
  model.batchFolder = "C:\\";
  PropertiesView view(model, nullptr);
  WhenShown([&] {
    auto* extension = qobject_cast<QComboBox*>(Bound(view, kIdcExtension));
    EXPECT_EQ("*.vbs", extension->currentText());
    // Board type 2 is expected to hide these three controls while the PAL button stays on show.
    EXPECT_FALSE(Bound(view, kIdcBatchFolder)->isVisible());
    EXPECT_FALSE(Bound(view, kIdcActionMode)->isVisible());
    EXPECT_FALSE(Bound(view, kIdcAc3TimeCode)->isVisible());
    EXPECT_TRUE(Bound(view, kIdcPal)->isVisible());
    // Typed one character at a time: the ninth and tenth are refused, each with its message.
    extension->lineEdit()->selectAll();
    // The old text is selected, so the first key replaces it. Of the ten characters typed, the
    // eight of "*.abcdef" are kept, while g and h are refused with message 6900 each.
    QTest::keyClicks(extension->lineEdit(), "*.abcdefgh");
    EXPECT_EQ("*.abcdef", extension->currentText());
    EXPECT_EQ((std::vector<uint32_t>{6900, 6900}), scripted.messages.Numbers());
    // The click has to reach the model at once: its NTSC control is already unchecked before the
    // dialog is accepted.
    qobject_cast<QRadioButton*>(Bound(view, kIdcPal))->click();
    EXPECT_FALSE(model.Control(kIdcNtsc).checked);
    view.accept();
  });
  EXPECT_EQ(ui::kEndOk, view.Run());
  // Read after Run() because accepting the dialog is what is expected to bring the controls'
  // values into the model's fields. The PAL choice arrives as a video standard of 1.
  EXPECT_EQ("*.abcdef", model.videoExtension);
  EXPECT_EQ(1u, model.videoStandard);
}

TEST(ViewsTest, SplashClosesAfterItsTimeOrOnAKeyWhichGoesNoFurther) {
  // Time moves only through Advance(), so the test can stop one millisecond before the splash is
  // due to close without waiting.
  ui::ManualTimers timers;
  SplashEventFilter filter;
  // The filter sits on the application and so sees the events of every widget, among them the key
  // meant for the line edit.
  qApp->installEventFilter(&filter);
  QLineEdit target;
  target.show();
  CSplashWindow::ShowSplashScreen(nullptr, timers);
  CSplashWindow* first = CSplashWindow::Current();
  ASSERT_NE(nullptr, first);
  CSplashWindow::ShowSplashScreen(nullptr, timers);  // one at a time
  EXPECT_EQ(first, CSplashWindow::Current());
  timers.Advance(std::chrono::milliseconds(kSplashShowMs - 1));
  EXPECT_NE(nullptr, CSplashWindow::Current());
  timers.Advance(std::chrono::milliseconds(1));
  EXPECT_EQ(nullptr, CSplashWindow::Current());

  CSplashWindow::ShowSplashScreen(nullptr, timers);
  ASSERT_NE(nullptr, CSplashWindow::Current());
  // The first key closes the splash and is swallowed, so the edit stays empty. The second finds no
  // splash and is typed as usual.
  QTest::keyClick(&target, Qt::Key_A);
  EXPECT_EQ(nullptr, CSplashWindow::Current());
  EXPECT_EQ("", target.text());
  QTest::keyClick(&target, Qt::Key_B);
  EXPECT_EQ("b", target.text());

  CSplashWindow::EnableSplashScreen(false);
  CSplashWindow::ShowSplashScreen(nullptr, timers);
  EXPECT_EQ(nullptr, CSplashWindow::Current());
  // The switch is shared by the whole process. Left off, it would make later tests that expect a
  // splash fail.
  CSplashWindow::EnableSplashScreen(true);
  qApp->removeEventFilter(&filter);
}

class MainWindowViewTest : public qv::test::RootedTest {
 protected:
  /// The INI file's test mode describes a CA board of the 760 series without the manager.
  void WriteTestBoard() {
    // Opening the stream this way replaces the file, so a test that needs more sections has to
    // append them after this call.
    std::ofstream ini(ProgramFile(".ini"));
    ini << "[TEST]\nINI=o\nBORDID=42\nAUDIOD=0\nVIDEOD=0\nVIDEOM=1\nFUNCID=1\n"
           "[History-File]\nInput-Cnt=2\nInput00=/in/a.avi\nInput01=/in/b.avi\n";
  }
  ui::ScriptedUi m_ui;
};

TEST_F(MainWindowViewTest, StartsInTestModeFromTheIniBoard) {
  WriteTestBoard();
  MainWindowView view(m_ui.Services(), 0);
  ASSERT_TRUE(view.Create());
  EXPECT_FALSE(view.windowIcon().isNull()) << "the window carries the program's icon";
  EXPECT_EQ(7, view.Model().TypeCode());
  EXPECT_EQ("KR-Ruzozududi", view.windowTitle());
  EXPECT_NE(nullptr, CSplashWindow::Current());
  // The window gets its timers from the scripted services, so the splash ends by advancing those
  // and not by waiting.
  m_ui.timers.Advance(std::chrono::milliseconds(kSplashShowMs));
  EXPECT_EQ(nullptr, CSplashWindow::Current());
  // The tests pass 5 to show the window and 0 to keep it hidden. Without this call the visibility
  // checks below would find every control hidden.
  view.ShowMainWindow(5);
  // Test mode: Make INI instead of Encode; Dolby Digital offered on the 760 series.
  EXPECT_TRUE(FindControl<QWidget>(&view, 1067)->isVisible());
  EXPECT_FALSE(FindControl<QWidget>(&view, 1047)->isVisible());
  EXPECT_TRUE(FindControl<QWidget>(&view, 1149)->isVisible());
  EXPECT_FALSE(FindControl<QWidget>(&view, 1157)->isVisible());
  EXPECT_EQ(6, FindControl<QComboBox>(&view, 1006)->count());
  // The two input paths that WriteTestBoard puts in the history section.
  EXPECT_EQ(2, FindControl<QComboBox>(&view, 1003)->count());
  EXPECT_EQ("01:00:00:00", FindControl<CTimeCodeEdit>(&view, 1132)->text());
  EXPECT_EQ("01:00:00:00", FindControl<CTimeCodeEdit>(&view, 1133)->text());
  EXPECT_EQ("01:00:00", FindControl<CTimeCodeEdit>(&view, 1134)->text());
  EXPECT_TRUE(view.close());
  EXPECT_EQ(CloseResult::kDestroy, view.LastClose());
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
}

TEST_F(MainWindowViewTest, AStandardChangeResetsTheTimeCodes) {
  WriteTestBoard();
  MainWindowView view(m_ui.Services(), 0);
  ASSERT_TRUE(view.Create());
  // The time code is set in the model and then pushed to the edit, which gives it a value other
  // than the default. Otherwise the reset to 01:00:00:00 could not be told from no change.
  view.Model().CtrlParam().tcStart = SqvTimeCode{2, 3, 4, 5};
  view.Model().ShowTimeCodes();
  EXPECT_EQ("02:03:04:05", FindControl<CTimeCodeEdit>(&view, 1132)->text());
  // Replaces the modal run of the dialog: the model is initialised, NTSC is unchecked as an
  // operator would do it, and OK is pressed, all without an event loop. OnInitDialog comes first,
  // so that the change is made to a dialog that is set up.
  view.SetDialogRunner([](ui::DialogModel& model, ui::ModelDialog&) {
    model.OnInitDialog();
    model.UserSetCheck(kIdcNtsc, false);
    model.OnOk();
    return true;
  });
  view.OnProperties();
  EXPECT_FALSE(view.Model().Ntsc());
  // The edit has to change its mode along with the standard, and 02:03:04:05 goes back to the
  // default start.
  EXPECT_EQ(2, view.Model().StartEdit().Mode());
  EXPECT_EQ("01:00:00:00", FindControl<CTimeCodeEdit>(&view, 1132)->text());
  // The main settings are as they were saved again: closing asks nothing.
  EXPECT_TRUE(view.close());
  EXPECT_EQ(CloseResult::kDestroy, view.LastClose());
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
}

TEST_F(MainWindowViewTest, ClosingWithAChangedMainSettingAsks) {
  WriteTestBoard();
  MainWindowView view(m_ui.Services(), 0);
  ASSERT_TRUE(view.Create());
  // One changed field of the main settings is enough to make the close ask. It is never saved in
  // this test, so each of the three closes asks again.
  view.Model().CtrlParam().udwBitRate = 50;
  // Answers are queued before the call that uses them, since the question comes up inside close().
  m_ui.messages.Answer(ui::MessageAnswer::kCancel);
  EXPECT_FALSE(view.close());
  EXPECT_EQ(CloseResult::kStayOpen, view.LastClose());
  // Yes saves, here as Save As; its dialog cancelled, the window stays open rather than lose the change.
  m_ui.messages.Answer(ui::MessageAnswer::kYes);
  // An empty answer stands for a cancelled file dialog.
  m_ui.files.Answer(std::nullopt);
  EXPECT_FALSE(view.close());
  EXPECT_EQ(CloseResult::kStayOpen, view.LastClose());
  m_ui.messages.Answer(ui::MessageAnswer::kNo);
  EXPECT_TRUE(view.close());
  EXPECT_EQ(CloseResult::kDestroy, view.LastClose());
  // One question for each close. The cancelled Save As brings no message of its own.
  EXPECT_EQ((std::vector<uint32_t>{6003, 6003, 6003}), m_ui.messages.Numbers());
  EXPECT_EQ(ui::MessageButtons::kYesNoCancel, m_ui.messages.Boxes()[0].request.buttons);
  EXPECT_EQ(ui::MessageIcon::kQuestion, m_ui.messages.Boxes()[0].request.icon);
  EXPECT_TRUE(m_ui.AllAnswered());
}

// A corner of -1 counts as unknown, while 0 is a real place: "100, -1" is centred, "0, 0" is not.
// Both values must be known before the stored place is used.
TEST_F(MainWindowViewTest, TheWindowIsCentredUnlessBothCornersAreKnown) {
  struct Case {
    const char* display;
    bool centred;
  };
  const Case cases[] = {
      {"", true}, {"MainLeft=100\n", true}, {"MainLeft=100\nMainTop=-1\n", true}, {"MainTop=80\n", true},
      {"MainLeft=100\nMainTop=80\n", false}, {"MainLeft=0\nMainTop=0\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.display);
    {
      std::ofstream ini(ProgramFile(".ini"));
      ini << "[Display]\n" << c.display;
    }
    MainWindowView view(m_ui.Services(), 0);
    // Only the model's start-up is run, with no window created. That is enough to have the place
    // read and the choice made.
    ASSERT_EQ(0, view.Model().OnCreate());
    EXPECT_EQ(c.centred, view.Model().DefaultPos());
  }
  // With no file at all the result is the same as with an empty section.
  std::filesystem::remove(ProgramFile(".ini"));
  MainWindowView view(m_ui.Services(), 0);
  ASSERT_EQ(0, view.Model().OnCreate());
  EXPECT_TRUE(view.Model().DefaultPos());
}

// A batch run keeps its window hidden: the place the INI file holds is the window's, and exit writes it back as it
// was, a missing place included.
TEST_F(MainWindowViewTest, AHiddenRunLeavesTheStoredPlaceAsItWas) {
  // The second case stores no place, and both corners are expected to be written as -1 on exit.
  for (const auto& [display, left, top] : {std::tuple{"MainLeft=123\nMainTop=45\n", 123, 45},
                                           std::tuple{"", -1, -1}}) {
    SCOPED_TRACE(display);
    WriteTestBoard();
    {
      // Appended, because the board's sections written just before must stay.
      std::ofstream ini(ProgramFile(".ini"), std::ios::app);
      ini << "[Display]\n" << display;
    }
    MainWindowView view(m_ui.Services(), 0);
    ASSERT_TRUE(view.Create());
    view.ShowMainWindow(0);
    EXPECT_TRUE(view.close());
    const std::string ini = ProgramFile(".ini");
    // The default of 7 would show up if the key were missing, so a -1 here proves that it was
    // really written. The function returns an unsigned number, hence the cast before comparing.
    EXPECT_EQ(left, static_cast<int32_t>(qv::sys::GetPrivateProfileIntA("Display", "MainLeft", 7, ini.c_str())));
    EXPECT_EQ(top, static_cast<int32_t>(qv::sys::GetPrivateProfileIntA("Display", "MainTop", 7, ini.c_str())));
  }
}

// The window's accelerators come before its controls: from an edit, an editable combo or a time-code edit,
// Ctrl+A, Ctrl+O and Ctrl+S run the File commands, and the edit's own Ctrl+A (select all) does not happen.
TEST_F(MainWindowViewTest, FileAcceleratorsReachTheCommandsFromAnEdit) {
  WriteTestBoard();
  MainWindowView view(m_ui.Services(), 0);
  ASSERT_TRUE(view.Create());
  view.ShowMainWindow(5);
  view.activateWindow();
  // Shortcuts of a window act only while it is active, so the keys must wait for that.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
  using Kind = ui::ScriptedFileDialogs::Kind;
  // Ctrl+A and Ctrl+S are both expected to open a save dialog, Ctrl+O an open dialog.
  const std::pair<Qt::Key, Kind> kKeys[] = {{Qt::Key_A, Kind::kSave}, {Qt::Key_O, Kind::kOpen}, {Qt::Key_S, Kind::kSave}};
  auto* inputCombo = FindControl<QComboBox>(&view, 1003);
  auto* titleCombo = FindControl<QComboBox>(&view, 1018);
  // The cast gives the three elements one type, which a braced list in a range-based for needs.
  for (QLineEdit* edit : {inputCombo->lineEdit(), titleCombo->lineEdit(),
                          static_cast<QLineEdit*>(FindControl<CTimeCodeEdit>(&view, 1132))}) {
    ASSERT_NE(nullptr, edit);
    SCOPED_TRACE(edit->parentWidget()->objectName().toStdString());
    edit->setFocus();
    // The edit starts with nothing selected, so a selection found after Ctrl+A could only come
    // from the edit's own select-all.
    edit->deselect();
    for (const auto& [key, kind] : kKeys) {
      // Each dialog is cancelled, so no project is loaded or saved and the next key meets the same
      // state.
      m_ui.files.Answer(std::nullopt);
      const size_t before = m_ui.files.Requests().size();
      QTest::keyClick(edit, key, Qt::ControlModifier);
      // The count must rise by exactly one: a key that ran no command, or ran it twice, fails
      // here. This also guarantees that back() has an element.
      ASSERT_EQ(before + 1, m_ui.files.Requests().size()) << QKeySequence(key).toString().toStdString();
      EXPECT_EQ(kind, m_ui.files.Requests().back().kind);
      EXPECT_FALSE(edit->hasSelectedText());
    }
  }
  EXPECT_TRUE(m_ui.AllAnswered());
}

// Each case compares two things: what the run uses and what the file still holds. In the second
// case the file says PAL, the run uses NTSC, and the file must say PAL afterwards.
TEST_F(MainWindowViewTest, BoardRulesHoldForTheRunOnly) {
  struct Case {
    const char* board;  // [TEST] keys
    const char* settings;
    uint16_t typeCode;
    bool ntsc, vtr;
    uint32_t series;  // what the settings library is told
  };
  const Case cases[] = {
      // NN of the 760 series: no deck control for the run.
      {"AUDIOD=1\nVIDEOD=1\nVIDEOM=1\nFUNCID=1\n", "VtrControlMode=o\nVsignal=PAL\n", 5, false, false, 1},
      // SA without an audio interface: NTSC for the run.
      {"AUDIOD=0\nVIDEOD=0\nVIDEOM=0\nFUNCID=0\n", "VtrControlMode=o\nVsignal=PAL\n", 1, true, true, 0},
      // The same with an audio interface keeps PAL.
      {"AUDIOD=0\nVIDEOD=0\nVIDEOM=0\nFUNCID=2\n", "Vsignal=PAL\n", 1, false, false, 0},
      // DD: PAL stays.
      {"AUDIOD=1\nVIDEOD=1\nVIDEOM=0\nFUNCID=0\n", "Vsignal=PAL\n", 4, false, false, 0},
      // Devices no model has: the type code is unknown, and so is the series, whatever the function bits say.
      {"AUDIOD=7\nVIDEOD=7\nVIDEOM=1\nFUNCID=1\n", "Vsignal=PAL\n", 10, false, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.board);
    {
      std::ofstream ini(ProgramFile(".ini"));
      ini << "[TEST]\nINI=o\n" << c.board << "[SettingInformation]\n" << c.settings;
    }
    MainWindowView view(m_ui.Services(), 0);
    ASSERT_TRUE(view.Create());
    EXPECT_EQ(c.typeCode, view.Model().TypeCode());
    EXPECT_EQ(c.ntsc, view.Model().Ntsc());
    EXPECT_EQ(c.vtr, view.Model().TapeDeckControl());
    // The tape-deck rule must also reach the structure handed to the settings library, and not
    // just the model's own flag.
    EXPECT_EQ(c.vtr ? 1u : 0u, view.Model().UiInit().dwVtrControl);
    EXPECT_EQ(c.series, view.Model().UiInit().dwBoardType);
    // The file keeps what it said.
    ControllerIni ini(ProgramFile(".ini"));
    ASSERT_TRUE(ini.Load());
    // The expected value comes from the case's own text: the first two cases hold the key and must
    // still read as on, while the others lack it and must read as off.
    EXPECT_EQ(std::string(c.settings).find("VtrControlMode=o") != std::string::npos,
              IsOn(ini.Settings().vtrControlMode));
    EXPECT_EQ("PAL", ini.Settings().vsignal);
    EXPECT_TRUE(view.close());
  }
}

TEST_F(MainWindowViewTest, AChangedUserSettingAloneAsksNothing) {
  WriteTestBoard();
  MainWindowView view(m_ui.Services(), 0);
  ASSERT_TRUE(view.Create());
  // The counterpart of the test that changes udwBitRate: a change in the user settings must not
  // count as a change to the main ones.
  view.Model().UiParam().avParam.udwVideoBitRate = 8000000;
  EXPECT_TRUE(view.close());
  EXPECT_TRUE(m_ui.messages.Boxes().empty());
}

TEST_F(MainWindowViewTest, ShutdownWritesHistoriesAndPlace) {
  WriteTestBoard();
  {
    MainWindowView view(m_ui.Services(), 0);
    ASSERT_TRUE(view.Create());
    view.ShowMainWindow(5);
    auto* titles = FindControl<QComboBox>(&view, 1018);
    titles->addItem("Evening news");
    // Moves the window after it is shown, so that closing it has a place other than the default to
    // store.
    ui::PlaceWindow(view, {120, 90});
    EXPECT_TRUE(view.close());
  }
  ControllerIni ini(ProgramFile(".ini"));
  ASSERT_TRUE(ini.Load());
  // Read by a fresh object after the view is gone, so these values come from the file and not from
  // the window's memory.
  EXPECT_EQ(120, ini.MainPosition().x);
  EXPECT_EQ(90, ini.MainPosition().y);
  EXPECT_EQ((std::vector<std::string>{"Evening news"}), ini.ReadHistory(kHistoryTitle));
  // The input history came from the file at the start and goes back unchanged and in the same
  // order. The video list had no entries and stays empty.
  EXPECT_EQ((std::vector<std::string>{"/in/a.avi", "/in/b.avi"}), ini.ReadHistory(kHistoryInput));
  EXPECT_TRUE(ini.ReadHistory(kHistoryVideo).empty());
  // The next start puts the window where it was.
  MainWindowView again(m_ui.Services(), 0);
  ASSERT_TRUE(again.Create());
  EXPECT_FALSE(again.Model().DefaultPos());
}

/// Encode dialogs that note whether the Encode button was enabled while they ran.
class ButtonWatchingDialogs final : public EncodeDialogs {
 public:
  explicit ButtonWatchingDialogs(QWidget* button) : m_button(button) {}
  // Runs in place of the modal dialog, between the disabling and the enabling of the button, so it
  // sees the state an operator would have. The paths are copied into strings because the hand-over
  // belongs to the caller. Output 0 is the audio path and output 1 the video path.
  int RunRealTime(RealTimeHandOver& handOver) override {
    enabledDuring.push_back(m_button->isEnabled());
    audioPath = static_cast<const char*>(handOver.condition.rt.pOut[0]);
    videoPath = static_cast<const char*>(handOver.condition.rt.pOut[1]);
    audioCode = handOver.ctrlParam.uwAudioFormat;
    return kIdCancel;
  }
  int RunOffline(OfflineHandOver&) override { return kIdCancel; }
  std::vector<bool> enabledDuring;
  std::string videoPath, audioPath;
  uint16_t audioCode = 0;

 private:
  QWidget* m_button;
};

TEST_F(MainWindowViewTest, EncodeTakesTheControlsValuesAndShowsThemBack) {
  WriteTestBoard();
  MainWindowView view(m_ui.Services(), 0);
  ASSERT_TRUE(view.Create());
  auto* encode = FindControl<QPushButton>(&view, 1047);
  FakeEncoderManager manager;
  ButtonWatchingDialogs dialogs(encode);
  // Must come before the click, so that the encode meets the fake manager and these dialogs.
  view.Model().SetEncodeSeams({&manager, nullptr, &dialogs, nullptr});

  // The sampling-rate list as the audio controls fill it.
  auto* sampling = FindControl<QComboBox>(&view, 1154);
  sampling->addItems({QStringLiteral("48 kHz"), QStringLiteral("44.1 kHz"), QStringLiteral("32 kHz"),
                      QStringLiteral("Auto")});
  // Index 1 is 44.1 kHz, a choice other than the first, so a value that was never read from the
  // control would be noticed.
  sampling->setCurrentIndex(1);
  FindControl<QComboBox>(&view, 1008)->setEditText(QStringLiteral("\\\\.\\pipe\\video"));
  FindControl<QComboBox>(&view, 1011)->setEditText(QStringLiteral("c:\\out\\a.ac3"));
  FindControl<QRadioButton>(&view, 1149)->setChecked(true);
  FindControl<QCheckBox>(&view, 1171)->setChecked(true);
  // The fake dialog returns at once, so the whole encode is over when click() returns and its
  // results can be checked directly.
  encode->click();

  const MainWindowControls& c = view.Model().Controls();
  EXPECT_EQ("\\\\.\\pipe\\video", c.videoPath);
  EXPECT_EQ("c:\\out\\a.ac3", c.audioPath);
  EXPECT_EQ(kRadioDolby, c.audioRadio);
  EXPECT_EQ(1, c.samplingIndex);
  EXPECT_FALSE(c.tsMpeg);
  EXPECT_TRUE(c.tsDolby);
  EXPECT_FALSE(c.append);
  // A single element: the dialog ran once, with the button disabled. The next check shows that it
  // is enabled again even though the dialog was cancelled.
  EXPECT_EQ((std::vector<bool>{false}), dialogs.enabledDuring);
  EXPECT_TRUE(encode->isEnabled());
  EXPECT_EQ("\\\\.\\pipe\\video", dialogs.videoPath);  // video ES + audio ES
  EXPECT_EQ("c:\\out\\a.ac3", dialogs.audioPath);
  EXPECT_EQ(2, dialogs.audioCode);  // Dolby Digital at 44.1 kHz
  // The manager is closed again after a cancelled dialog too.
  EXPECT_EQ((std::vector<std::string>{"OpenQV", "CloseQV"}), manager.calls);

  // The other way: what the model holds goes onto the controls.
  MainWindowControls& held = view.Model().Controls();
  held.videoPath = "c:\\out\\v.m2v";
  held.audioRadio = kRadioMpeg;
  held.samplingIndex = 3;
  held.append = true;
  held.tsMpeg = true;
  held.tsDolby = false;
  view.ShowSettings();
  EXPECT_EQ("c:\\out\\v.m2v", FindControl<QComboBox>(&view, 1008)->currentText());
  EXPECT_TRUE(FindControl<QRadioButton>(&view, 1148)->isChecked());
  EXPECT_EQ(3, sampling->currentIndex());
  EXPECT_TRUE(FindControl<QCheckBox>(&view, 1164)->isChecked());
  EXPECT_TRUE(FindControl<QCheckBox>(&view, 1170)->isChecked());
  EXPECT_FALSE(FindControl<QCheckBox>(&view, 1171)->isChecked());
  // The encode took the output paths into the settings: closing asks to save them.
  m_ui.messages.Answer(ui::MessageAnswer::kNo);
  EXPECT_TRUE(view.close());
}

TEST_F(MainWindowViewTest, TheOffLineDialogFeedsInItsViewAndClosesItselfWithEncDlgOff) {
  QV_REQUIRE_ORACLES("ffmpeg");
  const std::string wav = m_root.dir() + "/tone.wav";
  // A tenth of a second at 48000 Hz is 4800 samples. Three blocks of 1536 take 4608 of them and
  // leave 192 for the padded fourth.
  ASSERT_TRUE(qv::test::Ffmpeg(qv::test::Tone(48000, 2) + " -t 0.1 -c:a pcm_s16le -bitexact -map_metadata -1 " + wav));
  FakeEncoderManager manager;
  manager.media = 1;
  QtEncodeDialogs dialogs(manager, m_ui.Services(), nullptr, [] {});
  auto in = std::make_unique<OfflineHandOver>();
  std::strcpy(in->inputPath, wav.c_str());
  in->outputKind = 3;
  in->fuwOutFormat = 0x0010;
  // Has to describe the tone file just made: 48000 Hz, two channels, 16 bits.
  in->condition.off.audioInfo = {48000, 2, 16};
  // With this flag the dialog runs fully transparent and ends by itself, so the test presses no
  // button.
  in->commandLineFlags = kRemoteEncodeDialogsOff;
  bool hidden = false;
  // The dialog's first tick, once it runs.
  QTimer::singleShot(0, [&] {
    auto* view = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    hidden = view != nullptr && view->windowOpacity() == 0.0;
    m_ui.timers.Advance(std::chrono::milliseconds(500));
  });
  EXPECT_EQ(ui::kEndOk, dialogs.RunOffline(*in));
  EXPECT_TRUE(hidden);
  EXPECT_FALSE(dialogs.StoppedByUser());
  // 4800 samples: three blocks of 1536, a padded fourth, the end of the audio.
  ASSERT_EQ(5u, manager.packets.size());
  EXPECT_EQ(nullptr, manager.packets.back().data);
  // Encoding must be ended exactly once, although both the end of the audio and the closing of the
  // dialog come after it has started.
  EXPECT_EQ(1, std::count(manager.calls.begin(), manager.calls.end(), "EndEnc"));
}

}  // namespace
}  // namespace qv::controller
