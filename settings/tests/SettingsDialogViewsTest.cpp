// The views of the main settings dialog, the audio parameter dialogs, Advanced Input, Advanced Video and the About
// box, offscreen: the widgets show the models and the user's actions reach them.

#include <gtest/gtest.h>

#include <cstring>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>

#include "QvMpgUI.h"
#include "platform/ui/scripted/ScriptedUi.h"
#include "settings/tests/FindControl.h"
#include "tests/support/Packed.h"
#include "settings/dialogs/AboutDialogView.h"
#include "settings/dialogs/AdvancedInputDialogView.h"
#include "settings/dialogs/AdvancedVideoDialogView.h"
#include "settings/dialogs/DolbyDigitalDialogView.h"
#include "settings/dialogs/MainSettingsDialogView.h"
#include "settings/dialogs/MpegAudioDialogView.h"
#include "settings/QtDialogHost.h"
#include "settings/tests/ScriptedDialogHost.h"
#include "settings/timecode/CTimeCodeEdit.h"
#include "platform/sys/Registry.h"
#include "tests/support/TestRoot.h"

namespace {

using qv::test::Val;
using namespace qv::settings;

using qv::settings::test::Find;

/// Runs `step` once the dialog's modal loop is running.
void WhenShown(std::function<void()> step) { QTimer::singleShot(0, std::move(step)); }

// Each test builds a model over m_dialog and a view over that model, queues its user actions with
// WhenShown and then calls Run, which blocks in the modal loop until one of those actions closes
// the dialog. The queueing must come before Run, and a step must end with an OK or Cancel click,
// or Run does not return. What m_dialog holds after Run is what the dialog stored.
class SettingsDialogViewsTest : public qv::test::RootedTest {
 protected:
  // Starting values that the expectations are worked out from: 8000000 bit/s puts the bit rate
  // slider at 80, and Dolby Digital index 10 in coding mode 1 shows as 192000 bps. Changing one of
  // them shifts numbers in several tests.
  SettingsDialogViewsTest() {
    m_dialog.context.modelIndex = 5;
    m_dialog.avParam.udwVideoBitRate = 8000000;
    m_dialog.avParam.fuwAc3BitRate = 10;
    m_dialog.avParam.fuwAudioCodingMode = 1;
    m_dialog.avParam.fuwMaBitRate = 7;
    m_dialog.ioParam.psParam.udwSystemBitRate = 10000000;
    m_dialog.request.dwStereoSource = 1;
  }
  qv::ui::ScriptedUi m_ui;
  test::ScriptedDialogHost m_nested;
  SettingsDialog m_dialog;
};

// Follows one bit rate change from the slider through the text field, the required rate and the
// system rate to the stored record. The checks of isVisible depend on the dialog being on screen,
// so they run inside the queued step.
TEST_F(SettingsDialogViewsTest, MainDialogShowsItsGroupsAndTakesTheSlider) {
  using Model = MainSettingsDialogModel;
  m_dialog.context.outputKind = kQvUiOutputPs;
  // The scripted host opens no real window: it applies this lambda to the nested settings and
  // answers OK when the MPEG audio button is clicked. It must be queued before that click. Moving
  // the index from 7 to 11 is what lifts the required rate from 10.7M to 11.2M.
  m_nested.NextSettings(DialogResult::kOk, [](SettingsDialog& nested) { nested.avParam.fuwMaBitRate = 11; });
  Model model(m_dialog, m_ui.Services(), m_nested);
  MainSettingsDialogView view(model);
  WhenShown([&] {
    auto* tabs = Find<QTabBar>(view, Model::kIdTabs);
    ASSERT_NE(nullptr, tabs);
    EXPECT_EQ(3, tabs->count());
    EXPECT_EQ("System", tabs->tabText(2));
    auto* slider = Find<QSlider>(view, Model::kIdBitRateSlider);
    // The slider counts in steps of 100000 bit/s: 8000000 is position 80, position 95 reads "9.5"
    // in the field and is stored as 9500000.
    EXPECT_EQ(120, slider->maximum());
    EXPECT_EQ(80, slider->value());
    slider->setValue(95);
    EXPECT_EQ("9.5", Find<QLineEdit>(view, Model::kIdBitRate)->text().toStdString());
    EXPECT_TRUE(Find<QLabel>(view, Model::kIdSizePanel)->text().startsWith("PS File"));

    EXPECT_TRUE(Find<QWidget>(view, Model::kIdVideoGroup)->isVisible());
    tabs->setCurrentIndex(2);
    EXPECT_FALSE(Find<QWidget>(view, Model::kIdVideoGroup)->isVisible());
    EXPECT_TRUE(Find<QWidget>(view, Model::kIdSystemGroup)->isVisible());
    // With the automatic rate on, the system slider is locked and the stored system rate follows
    // the required one. That is why the record ends at 11200000, matching the 11.2M label, and not
    // at the 10000000 it started with.
    Find<QCheckBox>(view, Model::kIdAutoAdjust)->click();
    EXPECT_FALSE(Find<QSlider>(view, Model::kIdSystemSlider)->isEnabled());
    // 9.5 with MPEG audio index 7: 9720 x 0.011 = 106.92 -> 10.7M.
    EXPECT_EQ("10.7M", Find<QLabel>(view, Model::kIdRequiredMpeg)->text().toStdString());

    tabs->setCurrentIndex(1);
    Find<QPushButton>(view, Model::kIdMpegAudio)->click();
    // 9500 + 660 = 10160 x 0.011 = 111.76 -> 11.2M.
    EXPECT_EQ("11.2M", Find<QLabel>(view, Model::kIdRequiredMpeg)->text().toStdString());
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  EXPECT_EQ(9500000u, Val(m_dialog.avParam.udwVideoBitRate));
  EXPECT_EQ(11, Val(m_dialog.avParam.fuwMaBitRate));
  EXPECT_EQ(1u, Val(m_dialog.ioParam.psParam.isAutoSystemBitRate));
  EXPECT_EQ(11200000u, Val(m_dialog.ioParam.psParam.udwSystemBitRate));
}

// The list of rates depends on the coding mode: 13 entries in mode 1 and 16 in mode 0. The test
// pins that rebuilding the list keeps the selected rate, 192000 bps, and its stored index 10,
// although the number of entries changes.
TEST_F(SettingsDialogViewsTest, DolbyDigitalRebuildsItsRatesWithTheMode) {
  using Model = DolbyDigitalDialogModel;
  Model model(m_dialog, m_ui.Services());
  DolbyDigitalDialogView view(model);
  WhenShown([&] {
    auto* rates = Find<QComboBox>(view, Model::kIdBitRate);
    EXPECT_EQ(13, rates->count());
    EXPECT_EQ("192000 bps", rates->currentText().toStdString());
    auto* mode = Find<QComboBox>(view, Model::kIdCodingMode);
    mode->setCurrentIndex(0);
    // setCurrentIndex does not emit activated, which Qt reserves for a choice made by the user, so
    // the test emits it by hand to stand for that choice.
    emit mode->activated(0);
    EXPECT_EQ(16, rates->count());
    EXPECT_EQ("192000 bps", rates->currentText().toStdString());
    EXPECT_TRUE(Find<QWidget>(view, Model::kIdChannelL)->isEnabled());
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  EXPECT_EQ(0, Val(m_dialog.avParam.fuwAudioCodingMode));
  EXPECT_EQ(10, Val(m_dialog.avParam.fuwAc3BitRate));
  EXPECT_EQ("Dolby Digital Parameters", view.windowTitle().toStdString());
}

// The Default button works on the model's own values and shows them in the widgets, while the
// record is written on OK. Cancelling after Default must therefore leave the seeded index 7 in
// place.
TEST_F(SettingsDialogViewsTest, MpegAudioCancelStoresNothing) {
  using Model = MpegAudioDialogModel;
  m_dialog.avParam.fuwMaConfigration = 2;
  Model model(m_dialog, m_ui.Services());
  MpegAudioDialogView view(model);
  WhenShown([&] {
    Find<QPushButton>(view, Model::kIdDefault)->click();
    EXPECT_EQ("224000 bps", Find<QComboBox>(view, Model::kIdBitRate)->currentText().toStdString());
    Find<QPushButton>(view, qv::ui::kEndCancel)->click();
  });
  EXPECT_EQ(qv::ui::kEndCancel, view.Run());
  EXPECT_EQ(7, Val(m_dialog.avParam.fuwMaBitRate));
}

TEST_F(SettingsDialogViewsTest, AdvancedInputShowsTheBoardsControls) {
  using Model = AdvancedInputDialogModel;
  m_dialog.context.modelIndex = 2;
  m_dialog.context.hardwareGeneration = 3;
  // Together with hardware generation 3, this mode gives the dialog its setup level, video type
  // and audio frame. The second half of the test changes just these two context values and expects
  // those controls to be hidden.
  m_dialog.context.tcMode = kQvUiTcNonDrop;
  Model model(m_dialog, m_ui.Services());
  AdvancedInputDialogView view(model);
  WhenShown([&] {
    EXPECT_EQ("Advanced Input", view.windowTitle().toStdString());
    auto* type = Find<QComboBox>(view, Model::kIdVideoType);
    ASSERT_NE(nullptr, type);
    EXPECT_TRUE(type->isVisible());
    EXPECT_TRUE(type->isEnabled());
    EXPECT_EQ("Beta", type->currentText().toStdString());
    EXPECT_TRUE(Find<QWidget>(view, Model::kIdAudioFrame)->isVisible());
    // S-Video and component exclude each other, and the video type can be chosen only while
    // component is picked, so a single click has to uncheck one button and disable the combo as
    // well.
    Find<QRadioButton>(view, Model::kIdSVideo)->click();
    EXPECT_FALSE(type->isEnabled());
    EXPECT_FALSE(Find<QRadioButton>(view, Model::kIdComponent)->isChecked());
    auto* setup = Find<QComboBox>(view, Model::kIdSetupLevel);
    setup->setCurrentIndex(1);
    // The signal stands for the user's choice, as setting the index alone does not emit it; item 1
    // is then stored as fuwInSetUp 1.
    emit setup->activated(1);
    Find<QRadioButton>(view, Model::kIdBalance)->click();
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  EXPECT_EQ(1u, Val(m_dialog.ioParam.isInSVideo));
  EXPECT_EQ(1, Val(m_dialog.ioParam.fuwInSetUp));
  EXPECT_EQ(1u, Val(m_dialog.ioParam.isInAudioBalance));

  // The same board in PAL on generation 0: no setup level, no video type, no audio choice.
  m_dialog.context.tcMode = kQvUiTcPal;
  m_dialog.context.hardwareGeneration = 0;
  // A second model is built after the context has changed, over the same m_dialog, so it starts
  // from the values the first run stored: S-Video on, setup level 1, balanced audio.
  Model pal(m_dialog, m_ui.Services());
  AdvancedInputDialogView palView(pal);
  WhenShown([&] {
    EXPECT_FALSE(Find<QWidget>(palView, Model::kIdSetupLevel)->isVisible());
    EXPECT_FALSE(Find<QWidget>(palView, Model::kIdSetupLevelLabel)->isVisible());
    EXPECT_FALSE(Find<QWidget>(palView, Model::kIdVideoType)->isVisible());
    EXPECT_FALSE(Find<QWidget>(palView, Model::kIdAudioFrame)->isVisible());
    // A widget that has not been shown also reports isVisible as false. Finding S-Video visible
    // proves the dialog is on screen, so the four checks above really mean hidden controls.
    EXPECT_TRUE(Find<QWidget>(palView, Model::kIdSVideo)->isVisible());
    Find<QPushButton>(palView, qv::ui::kEndCancel)->click();
  });
  EXPECT_EQ(qv::ui::kEndCancel, palView.Run());
}

// The first run changes the record through the widgets and two nested dialogs and stores it with
// OK. The second run reuses that record with a time code that is not fixed, presses Default and
// cancels, so the first run's values must survive.
TEST_F(SettingsDialogViewsTest, AdvancedVideoBindsItsControlsAndTheNestedDialogs) {
  using Model = AdvancedVideoDialogModel;
  m_dialog.context.outputKind = 2;
  m_dialog.context.tcMode = kQvUiTcDrop;
  m_dialog.request.isSplicingAllowed = 1;
  m_dialog.avParam.tcOutInit = SqvTimeCode{1, 0, 0, 0};
  m_dialog.avParam.fuwOutTcMode = 1;
  m_dialog.avParam.fuwNTSCStartLine = 1;
  // Both nested answers are queued before the view runs: this one is used up by the Set Time Code
  // click, the entry point list by the Edit click. The time code fields run from hours to frames,
  // so {0, 10, 0, 0} reads as "00:10:00:00".
  m_nested.NextTimeCode(DialogResult::kOk, [](TimeCodeDialog& d) { d.timeCode = SqvTimeCode{0, 10, 0, 0}; });
  m_nested.NextEntryPoints(DialogResult::kOk,
                           [](EntryPointDialog& d) { d.entries = {SqvTimeCode{0, 0, 5, 0}, SqvTimeCode{0, 0, 9, 0}}; });
  Model model(m_dialog, m_ui.Services(), m_nested);
  AdvancedVideoDialogView view(model);
  WhenShown([&] {
    EXPECT_EQ("Advanced Video", view.windowTitle().toStdString());
    EXPECT_EQ("NTSC Drop Time-Code", Find<QComboBox>(view, Model::kIdTcFormat)->currentText().toStdString());
    EXPECT_EQ("01:00:00:00", view.StartTimeCodeEdit()->text().toStdString());
    Find<QPushButton>(view, Model::kIdSetTimeCode)->click();
    EXPECT_EQ("00:10:00:00", view.StartTimeCodeEdit()->text().toStdString());
    EXPECT_TRUE(Find<QWidget>(view, Model::kIdSpin)->isVisible());

    auto* splicing = Find<QCheckBox>(view, Model::kIdSplicing);
    EXPECT_TRUE(splicing->isEnabled());
    splicing->click();
    Find<QRadioButton>(view, Model::kIdEnd)->click();
    EXPECT_FALSE(Find<QRadioButton>(view, Model::kIdBeginning)->isChecked());
    // The value is taken from the model, not from a widget: with splicing on and End picked, the
    // last VBV value has all its bits set.
    EXPECT_EQ(0xFFFFFFFFu, model.VbvLast());

    auto* entries = Find<QCheckBox>(view, Model::kIdEntryPoints);
    EXPECT_TRUE(Find<QWidget>(view, Model::kIdEntryFrame)->isVisible());
    // Choosing an entry point list takes over from automatic detection, so the scene change box is
    // disabled here and the fade box is found disabled below.
    entries->click();
    EXPECT_FALSE(Find<QCheckBox>(view, Model::kIdSceneChange)->isEnabled());
    Find<QPushButton>(view, Model::kIdEdit)->click();
    // The two time codes come from the scripted entry point dialog, and on OK their number is
    // stored as wNumTotalEntryCnt 2.
    EXPECT_EQ(2u, model.Entries().size());
    EXPECT_FALSE(Find<QCheckBox>(view, Model::kIdFadeDetect)->isEnabled());
    Find<QRadioButton>(view, Model::kIdAspect16x9)->click();
    EXPECT_FALSE(Find<QRadioButton>(view, Model::kIdAspect4x3)->isChecked());
    Find<QPushButton>(view, qv::ui::kEndOk)->click();
  });
  EXPECT_EQ(qv::ui::kEndOk, view.Run());
  const SqvUiAvParam& av = m_dialog.avParam;
  EXPECT_EQ(10, Val(av.tcOutInit.bMinute));
  EXPECT_EQ(1u, Val(av.isSplicingMode));
  EXPECT_EQ(2, Val(av.fuwStreamAttribute));
  EXPECT_EQ(1u, Val(av.entryPoint.isEntryPointList));
  EXPECT_EQ(2, Val(av.entryPoint.wNumTotalEntryCnt));
  EXPECT_EQ(1, Val(av.fuwAspectRatio));

  // Default from the button; the time code is not fixed: the entry points are gone.
  m_dialog.context.tcMode = kQvUiTcNotFixed;
  Model plugIn(m_dialog, m_ui.Services(), m_nested);
  AdvancedVideoDialogView plugInView(plugIn);
  WhenShown([&] {
    EXPECT_FALSE(Find<QWidget>(plugInView, Model::kIdEntryFrame)->isVisible());
    EXPECT_FALSE(Find<QWidget>(plugInView, Model::kIdEdit)->isVisible());
    EXPECT_EQ(3, Find<QComboBox>(plugInView, Model::kIdTcFormat)->count());
    // Default has visible work to do here, because the first run left splicing on and the start
    // time code at 00:10:00:00. It clears the first and puts the second back to one hour.
    Find<QPushButton>(plugInView, Model::kIdDefault)->click();
    EXPECT_FALSE(Find<QCheckBox>(plugInView, Model::kIdSplicing)->isChecked());
    EXPECT_EQ("01:00:00:00", plugInView.StartTimeCodeEdit()->text().toStdString());
    Find<QPushButton>(plugInView, qv::ui::kEndCancel)->click();
  });
  EXPECT_EQ(qv::ui::kEndCancel, plugInView.Run());
  // Default had unchecked splicing in the widgets, so finding the first run's 1 here shows that
  // Cancel threw the defaults away.
  EXPECT_EQ(1u, Val(m_dialog.avParam.isSplicingMode));
}

// Model index 2 gets the compact box and index 7 the full one with the picture. Each layout shows
// its own OK button and hides the other's, yet both must end the dialog with kEndOk.
TEST_F(SettingsDialogViewsTest, AboutBoxLayoutByModel) {
  using Model = AboutDialogModel;
  for (const uint32_t index : {2u, 7u}) {
    SCOPED_TRACE(index);
    Model model(index, "KR-570CA (S/N : 00042)", "4.00.12");
    AboutDialogView view(model);
    WhenShown([&] {
      EXPECT_EQ("KR-570CA (S/N : 00042)", Find<QLabel>(view, Model::kIdModelText)->text().toStdString());
      EXPECT_EQ("DA-Rararudi  Version 4.00.12", Find<QLabel>(view, Model::kIdVersion)->text().toStdString());
      auto* frame = Find<QWidget>(view, Model::kIdFrame);
      const bool compact = index == 2;
      EXPECT_EQ(!compact, Find<QWidget>(view, Model::kIdBitmap)->isVisible());
      EXPECT_EQ(!compact, Find<QPushButton>(view, qv::ui::kEndOk)->isVisible());
      auto* compactOk = Find<QPushButton>(view, Model::kIdCompactOk);
      EXPECT_EQ(compact, compactOk->isVisible());
      if (compact) {
        // The box ends 30 pixels below its frame.
        EXPECT_EQ(frame->geometry().bottom() + 1 + Model::kCompactMargin, view.height());
        compactOk->click();
      } else {
        // The full box has its picture and its own OK button to fit in, so it must be taller than
        // the compact rule would make it.
        EXPECT_GT(view.height(), frame->geometry().bottom() + 1 + Model::kCompactMargin);
        Find<QPushButton>(view, qv::ui::kEndOk)->click();
      }
    });
    EXPECT_EQ(qv::ui::kEndOk, view.Run());
  }
}

class SettingOnScreenTest : public qv::test::RootedTest {
 protected:
  // The hook is static and outlives the test, and the lambdas set below hold references to locals
  // of the test body. Clearing it here, even after a failed ASSERT, keeps a later dialog from
  // calling into a dead stack frame.
  ~SettingOnScreenTest() override { QtDialogHost::SetOpenedHook({}); }
};

// Drives the exported C functions with real dialogs. The hook is called for each dialog that
// opens, and it is entered again while the first call is still running: the click on the Dolby
// Digital button returns after the nested dialog has closed, and then the main dialog's OK is
// clicked.
TEST_F(SettingOnScreenTest, ThePlugInsMainDialogRunsItsAudioDialogOnTheLibrarysHost) {
  SqvUiInit init{};
  init.dwActionMode = 3;  // the VOB plug-in
  init.dwBoardType = 1;
  init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  std::vector<std::string> captions;
  QtDialogHost::SetOpenedHook([&captions](QDialog& dialog) {
    captions.push_back(dialog.windowTitle().toStdString());
    // The number of captions tells which dialog has opened: 1 is the main dialog, 2 the nested
    // one. The caption must be pushed before this test, or the main dialog would take the wrong
    // branch.
    if (captions.size() == 1) {
      Find<QSlider>(dialog, MainSettingsDialogModel::kIdBitRateSlider)->setValue(45);
      // Opens Dolby Digital Parameters over the main dialog.
      Find<QPushButton>(dialog, MainSettingsDialogModel::kIdDolbyDigital)->click();
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    } else {
      auto* rates = Find<QComboBox>(dialog, DolbyDigitalDialogModel::kIdBitRate);
      // The item number is a position in the list for coding mode 1, not the stored index: item 9
      // is stored as 15.
      rates->setCurrentIndex(9);
      emit rates->activated(9);
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    }
  });
  SqvUiCustom request{};
  // A position of 1 asks for the dialog at the given coordinates; the result then reports where it
  // stood, 40 and 30.
  request.dwPosition = 1;
  request.dwHorizon = 40;
  request.dwVertical = 30;
  SqvUiParam in{};
  in.avParam.fuwAudioCodingMode = 1;
  in.avParam.fuwAc3BitRate = 10;
  SqvUiParam out{};
  SqvUiResult result{};
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputVob, &in, &out, &result, kQvUiTcNotFixed));
  EXPECT_EQ((std::vector<std::string>{"KR-Ruzozududi", "Dolby Digital Parameters"}), captions);
  EXPECT_EQ(0u, Val(result.isCancelled));
  EXPECT_EQ(40, Val(result.dwPosX));
  EXPECT_EQ(30, Val(result.dwPosY));
  EXPECT_EQ(4500000u, Val(out.avParam.udwVideoBitRate));
  EXPECT_EQ(15, Val(out.avParam.fuwAc3BitRate));  // 2/0 item 9: 448000 bit/s
  // OK in the main dialog updates the input record as well: in started with no video bit rate and
  // index 10, and now equals out byte for byte. The page calls in the next test leave their input
  // unchanged.
  EXPECT_EQ(0, std::memcmp(&in, &out, sizeof(in)));

  QtDialogHost::SetOpenedHook([](QDialog& dialog) { Find<QPushButton>(dialog, qv::ui::kEndCancel)->click(); });
  // The next call passes the same record as input and output, so a separate copy is needed to show
  // that Cancel changed nothing. A cancelled call still returns kQvUiOk and reports the cancel
  // through isCancelled.
  const SqvUiParam before = out;
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, kQvUiOutputVob, &out, &out, &result, kQvUiTcNotFixed));
  EXPECT_EQ(1u, Val(result.isCancelled));
  EXPECT_EQ(0, std::memcmp(&before, &out, sizeof(out)));
}

TEST_F(SettingOnScreenTest, PagesAndTheMainDialogsNestedDialogsRunOnTheLibrarysHost) {
  SqvUiInit init{};
  init.dwActionMode = 0;  // the controller, live
  init.dwBoardType = 1;
  init.dwBoardOption1 = init.dwBoardOption2 = init.dwBoardOption3 = 1;
  init.dwHardwareGeneration = 3;
  uint32_t hUI = 0;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  std::vector<std::string> captions;
  QtDialogHost::SetOpenedHook([&captions](QDialog& dialog) {
    captions.push_back(dialog.windowTitle().toStdString());
    // Here the count runs over two separate calls of qvUiSetting, not over nested dialogs: the
    // first call opens Advanced Input and the second Advanced Video.
    if (captions.size() == 1) {
      Find<QRadioButton>(dialog, AdvancedInputDialogModel::kIdBalance)->click();
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    } else {
      Find<QCheckBox>(dialog, AdvancedVideoDialogModel::kIdClosedGop)->click();
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    }
  });
  SqvUiCustom request{};
  request.dwPosition = 1;
  request.dwHorizon = 40;
  request.dwVertical = 30;
  // Naming a page opens that dialog directly, without the main dialog, so each call adds one
  // caption.
  request.dwPage = kQvUiPageAdvancedInput;
  SqvUiParam in{};
  in.avParam.tcOutInit = SqvTimeCode{1, 0, 0, 0};
  SqvUiParam out{};
  SqvUiResult result{};
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 2, &in, &out, &result, kQvUiTcNonDrop));
  EXPECT_EQ(0u, Val(result.isCancelled));
  EXPECT_EQ(40, Val(result.dwPosX));
  EXPECT_EQ(30, Val(result.dwPosY));
  EXPECT_EQ(1u, Val(out.IoParam.isInAudioBalance));
  // The page's result goes to out alone. The second call starts from this unchanged input, which
  // is why the balance flag is back to 0 in its output.
  EXPECT_EQ(0u, Val(in.IoParam.isInAudioBalance));
  request.dwPage = kQvUiPageAdvancedVideo;
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 2, &in, &out, &result, kQvUiTcNonDrop));
  EXPECT_EQ(1u, Val(out.avParam.isClosedGOP));
  EXPECT_EQ(0u, Val(out.IoParam.isInAudioBalance));  // the input record, with the page's part over it
  EXPECT_EQ((std::vector<std::string>{"Advanced Input", "Advanced Video"}), captions);

  // The plug-ins' main dialog: Advanced... and Version... open their dialogs over it.
  qv::sys::RegKey key;
  // The About box takes its version from this registry value, so the value has to be written
  // before the dialog opens.
  ASSERT_EQ(0, key.Create(qv::sys::HKEY_LOCAL_MACHINE,
                          "Software\\Velmora Technologies, Inc.\\KR-540/760\\Install Info"));
  ASSERT_EQ(0, qv::sys::RegSetString(key.Get(), "InstallVer", "4.00.12"));
  init.dwActionMode = 2;
  ASSERT_EQ(kQvUiOk, qvUiInitialize(&init, &hUI));
  // The next hook tells the dialogs apart by this count. With the two old captions left in, the
  // main dialog would be taken for the About box.
  captions.clear();
  std::string version;
  QtDialogHost::SetOpenedHook([&](QDialog& dialog) {
    captions.push_back(dialog.windowTitle().toStdString());
    if (captions.size() == 1) {
      // Each of these clicks returns once the dialog it opened has closed, so Advanced Video is
      // always number 2 and About number 3, and OK comes last.
      Find<QPushButton>(dialog, MainSettingsDialogModel::kIdAdvanced)->click();
      Find<QPushButton>(dialog, MainSettingsDialogModel::kIdVersion)->click();
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    } else if (captions.size() == 2) {
      Find<QCheckBox>(dialog, AdvancedVideoDialogModel::kIdClipping)->click();
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    } else {
      version = Find<QLabel>(dialog, AboutDialogModel::kIdVersion)->text().toStdString();
      // The 790 series: the OK button under the picture.
      Find<QPushButton>(dialog, qv::ui::kEndOk)->click();
    }
  });
  // Clears the page left over from the calls above, as a page still set would open that page and
  // not the main dialog.
  request = SqvUiCustom{};
  SqvUiParam plugIn{};
  plugIn.avParam.udwVideoBitRate = 6000000;
  plugIn.avParam.tcOutInit = SqvTimeCode{1, 0, 0, 0};
  EXPECT_EQ(kQvUiOk, qvUiSetting(nullptr, hUI, &request, 2, &plugIn, &out, &result, kQvUiTcNotFixed));
  EXPECT_EQ((std::vector<std::string>{"KR-Ruzozududi", "Advanced Video", "About"}), captions);
  EXPECT_EQ("DA-Rararudi  Version 4.00.12", version);
  // The box was clicked in the nested dialog, so its value reaches out only through the OK of both
  // dialogs.
  EXPECT_EQ(1u, Val(out.avParam.isClipping));
}

}  // namespace
